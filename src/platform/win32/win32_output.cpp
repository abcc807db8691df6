// Windows backend: what the outputs share (see win32_output.h).
#include "platform/win32/win32_output.h"

#include <windows.h>

#include "platform/win32/monitor_covers.h"

namespace charveil::platform {

bool Win32Output::DisplaySize(std::int32_t* width, std::int32_t* height) {
  const PixelRect monitor = PrimaryMonitor();
  if (monitor.width <= 0 || monitor.height <= 0) return false;
  *width = monitor.width;
  *height = monitor.height;
  return true;
}

std::int32_t Win32Output::RefreshRate() {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  // 0 and 1 stand for the hardware's default rate, which says nothing.
  return mode.dmDisplayFrequency > 1 ? static_cast<std::int32_t>(mode.dmDisplayFrequency) : 0;
}

}  // namespace charveil::platform

// Windows backend: what the outputs share (see win32_output.h).
#include "platform/win32/win32_output.h"

#include <windows.h>

namespace charveil::platform {

std::int32_t Win32Output::RefreshRate() {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  // 0 and 1 stand for the hardware's default rate, which says nothing.
  return mode.dmDisplayFrequency > 1 ? static_cast<std::int32_t>(mode.dmDisplayFrequency) : 0;
}

}  // namespace charveil::platform

// DesktopOutput: the primary monitor from GetMonitorInfoW, the window put over it with SetWindowPos
// (HWND_TOPMOST), frames through FittedWindow, the other monitors under MonitorCovers.
#include "platform/win32/desktop_output.h"

#include <cstring>

#include "platform/win32/win32_host.h"

namespace charveil::platform {

// Sets held_ only once the window is placed, so after a failed first call Draw stays on the
// one-to-one copy.
bool DesktopOutput::Acquire() {
  const HWND window = host_.window();
  if (window == nullptr) return false;
  MONITORINFO primary;
  std::memset(&primary, 0, sizeof primary);
  primary.cbSize = sizeof primary;
  if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary)) return false;
  // rcMonitor includes the taskbar's area, which rcWork would leave out.
  const RECT& area = primary.rcMonitor;
  if (!SetWindowPos(window, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top,
                    SWP_NOACTIVATE)) {
    return false;
  }
  held_ = true;
  return true;
}

bool DesktopOutput::SetMode(const DisplayMode& mode) {
  // Handed over before the held_ check, so the size is kept even when this returns false.
  fitted_.SetScreen(mode);
  ShowAllNext();
  if (!held_) return false;
  covers_.CoverOthers(host_.instance(), host_.window());
  return true;
}

bool DesktopOutput::Clear() {
  ShowAllNext();
  // Without the display held, nothing is painted and the result is false.
  return held_ && host_.FillBlack();
}

void DesktopOutput::Release() {
  covers_.Remove();
  held_ = false;
}

void DesktopOutput::ShowAllNext() {
  // Both are told, because held_ can change which one presents the next frame.
  copy_.ShowAllNext();
  fitted_.ShowAllNext();
}

bool DesktopOutput::Draw(const Frame& frame) {
  if (frame.section.handle == nullptr || frame.width <= 0 || frame.rows <= 0) return false;
  return held_ ? fitted_.Present(frame, host_) : copy_.Present(frame, host_);
}

}  // namespace charveil::platform

// Windows backend, the preview: a child window of the parent's client size, the screen fitted into it
// by FittedWindow, only the parts that changed copied.
#include "platform/win32/win32_preview_host.h"

namespace charveil::platform {

bool Win32PreviewHost::CreateNativeWindow(const WindowOptions& options) {
  RECT parent;
  if (!GetClientRect(parent_, &parent)) return false;
  return MakeWindow(options, WS_CHILD | WS_VISIBLE, {0, 0, parent.right - parent.left, parent.bottom - parent.top},
                    parent_);
}

bool Win32PreviewHost::SetDisplayMode(const DisplayMode& mode) {
  mode_ = mode;
  return true;
}

bool Win32PreviewHost::ClearDisplay() {
  fitted_.ShowAllNext();
  return FillBlack();
}

bool Win32PreviewHost::DrawFrame(const Frame& frame) {
  HDC dc = BeginDrawing();
  if (dc == nullptr) return false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  ClientSize(&width, &height);
  const bool drawn = fitted_.Present(frame, mode_, width, height, dc);
  EndDrawing(dc);
  return drawn;
}

bool Win32PreviewHost::NextNativeMessage(Message* message) {
  // The child window normally goes with its parent; this covers a parent that vanished first.
  if (window_ != nullptr && !IsWindow(parent_)) DestroyWindow(window_);
  return Win32Host::NextNativeMessage(message);
}

}  // namespace charveil::platform

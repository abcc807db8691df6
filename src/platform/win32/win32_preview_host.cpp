// Windows backend, the preview: a child window of the parent's client size, gone with its parent; the
// frames are PreviewOutput's.
#include "platform/win32/win32_preview_host.h"

namespace charveil::platform {

bool Win32PreviewHost::CreateNativeWindow(const WindowOptions& options) {
  RECT parent;
  if (!GetClientRect(parent_, &parent)) return false;
  return MakeWindow(options, WS_CHILD | WS_VISIBLE, {0, 0, parent.right - parent.left, parent.bottom - parent.top},
                    parent_);
}

bool Win32PreviewHost::NextNativeMessage(Message* message) {
  // The child window normally goes with its parent; this covers a parent that vanished first.
  if (window_ != nullptr && !IsWindow(parent_)) DestroyWindow(window_);
  return Win32Host::NextNativeMessage(message);
}

}  // namespace charveil::platform

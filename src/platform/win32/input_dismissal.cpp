// Windows backend, the show's end on input: the rule the system's screensavers keep (a key, a click, a
// real movement of the pointer), over the window messages.
#include "platform/win32/input_dismissal.h"

#include <cstdlib>

namespace charveil::platform {

bool InputDismissal::Ends(UINT message, POINT pointer) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      return true;
    case WM_MOUSEMOVE:
      if (!seen_) {
        seen_ = true;
        start_ = pointer;
        return false;
      }
      return std::labs(pointer.x - start_.x) > kSlack || std::labs(pointer.y - start_.y) > kSlack;
    case WM_DISPLAYCHANGE:
      seen_ = false;
      return false;
    default:
      return false;
  }
}

}  // namespace charveil::platform

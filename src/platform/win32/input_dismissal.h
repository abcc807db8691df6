// InputDismissal: which input ends the full-screen show: a key, a click, or the pointer moved more than a
// few pixels from where it was first seen.
#pragma once

#include <windows.h>

namespace charveil::platform {

class InputDismissal {
 public:
  // How far the pointer may drift, on either axis, before a movement counts: a mouse on a desk, a
  // touchpad or a nudged table moves it by a pixel or two.
  static constexpr LONG kSlack = 4;

  // Whether `message` ends the show. `pointer` is the pointer's place in screen coordinates (used for
  // mouse movements only). The first movement only sets where the pointer was first seen: the system
  // sends one when the window appears under a pointer nobody touched. A display mode change moves the
  // pointer with the screen, so after one the next movement is a first one again.
  bool Ends(UINT message, POINT pointer);

 private:
  bool seen_ = false;
  POINT start_{};
};

}  // namespace charveil::platform

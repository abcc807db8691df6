// SectionCopy: frames copied one to one from their DIB sections into the window, only what changed.
#pragma once

#include "platform/win32/frame_place.h"
#include "platform/platform.h"

namespace charveil::platform {

class Win32Host;

class SectionCopy {
 public:
  // The next frame is copied whole (the window lost what it showed).
  void ShowAllNext() { wholeNext_ = true; }
  // Copies the frame from its section to (frame.x, frame.y) of the host's window: only the parts that
  // changed, unless the window lost what it showed or the frame lies elsewhere. False when nothing
  // could be drawn.
  bool Present(const Frame& frame, Win32Host& host);

 private:
  bool wholeNext_ = true;
  FramePlace place_;
};

}  // namespace charveil::platform

// SectionCopy: frames copied from their DIB sections into the window, pixel for pixel or enlarged by a
// whole number, only what changed.
#pragma once

#include <windows.h>

#include "platform/win32/frame_place.h"
#include "platform/platform.h"

namespace charveil::platform {

class Win32Host;

class SectionCopy {
 public:
  // The next frame is copied whole (the window lost what it showed).
  void ShowAllNext() { wholeNext_ = true; }
  // Copies the frame from its section into the host's window, each pixel a `scale` x `scale` block, the
  // frame's (0, 0) at `origin` + (frame.x, frame.y) x `scale`: only the parts that changed, unless the
  // window lost what it showed or the frame lies elsewhere. False when nothing could be drawn.
  bool Present(const Frame& frame, Win32Host& host, POINT origin = {0, 0}, int scale = 1);

 private:
  bool wholeNext_ = true;
  FramePlace place_;
  POINT origin_{0, 0};
  int scale_ = 1;
};

}  // namespace charveil::platform

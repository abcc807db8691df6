// FramePlace: where the last frame was presented, so that a frame elsewhere is shown whole.
#pragma once

#include "platform/platform.h"

namespace charveil::platform {

// A frame's changed parts say what differs from the frame presented at the same place before; a frame
// at another place or of another size has nothing there to build on.
class FramePlace {
 public:
  // True when `frame` lies elsewhere than the last frame seen (or is the first); remembers it.
  bool Moved(const Frame& frame) {
    const PixelRect place{frame.x, frame.y, frame.width, frame.rows};
    const bool moved = !seen_ || place != place_;
    place_ = place;
    seen_ = true;
    return moved;
  }

 private:
  PixelRect place_;
  bool seen_ = false;
};

}  // namespace charveil::platform

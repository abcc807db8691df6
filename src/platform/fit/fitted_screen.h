// FittedScreen: the program's fixed-size screen shown in a window of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/fit/frame_fit.h"
#include "platform/platform.h"

namespace charveil::platform {

// Keeps a copy of the screen (the display mode's size) so that a resize or an expose can show the whole
// of it again, and fits it into a window of 32-bit pixels (bytes B, G, R, 0) with FrameScaler. The
// window's bands beside the target are the backend's to blacken.
class FittedScreen {
 public:
  // False when a size is not positive. The copy survives a new window size; a new screen size starts
  // it black. Allocates (not on the tick path).
  bool Configure(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t windowWidth,
                 std::int32_t windowHeight, bool integerScale);
  const PixelRect& target() const { return scaler_.target(); }
  // Copies a part of the frame (frame pixels) that lies on the screen and fits it into the window;
  // returns the window rectangle rewritten (empty when the part misses the screen).
  PixelRect Present(const Frame& frame, const PixelRect& part, std::uint8_t* window, std::ptrdiff_t windowRowStep);
  // Fits the whole screen into the window again.
  PixelRect Redraw(std::uint8_t* window, std::ptrdiff_t windowRowStep) const;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> screen_;  // B,G,R rows, top-down
  FrameScaler scaler_;
};

// The window rectangles a presentation rewrote, to send in one go; beyond its room they merge into the
// last.
class RewrittenParts {
 public:
  static constexpr int kRoom = 64;

  // An empty rectangle is left out.
  void Add(const PixelRect& part);
  std::span<const PixelRect> parts() const { return {parts_, static_cast<std::size_t>(count_)}; }

 private:
  PixelRect parts_[kRoom];
  int count_ = 0;
};

}  // namespace charveil::platform

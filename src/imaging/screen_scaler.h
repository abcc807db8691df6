// ScreenScaler: frames of a logical screen (the display mode's size) drawn
// into a window of another size, the whole screen fitted and centred in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/frame_fit.h"

namespace charveil {

class ScreenScaler {
 public:
  // A frame of frameWidth x frameRows B,G,R pixels (rows frameRowStep bytes
  // apart, negative for bottom-up) that lies at (frameX, frameY) of a
  // screenWidth x screenHeight screen, scaled into a windowWidth x
  // windowHeight window of 32-bit pixels (B, G, R, 0; rows windowRowStep
  // bytes apart). The screen keeps its shape; what it does not cover is left
  // alone. Returns the window rectangle rewritten, empty when there is
  // nothing to draw. Allocates only when the geometry changes.
  FitRect Scale(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, FitRect frame,
                std::int32_t screenWidth, std::int32_t screenHeight, std::uint8_t* window,
                std::ptrdiff_t windowRowStep, std::int32_t windowWidth, std::int32_t windowHeight);

 private:
  FrameScaler scaler_;
  // The geometry the scaler is configured for.
  FitRect frame_;
  std::int32_t screenWidth_ = 0;
  std::int32_t screenHeight_ = 0;
  std::int32_t windowWidth_ = 0;
  std::int32_t windowHeight_ = 0;
  bool configured_ = false;
};

}  // namespace charveil

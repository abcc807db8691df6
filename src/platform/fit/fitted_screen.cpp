// FittedScreen: the copy of the screen and its fitting into the window, shared by the backends whose
// window is not the screen's size.
#include "platform/fit/fitted_screen.h"

#include <algorithm>

namespace charveil::platform {

// Keeps a full B, G, R copy of the screen and scales from it, for changed parts and whole redraws
// alike. Configure must succeed before anything is drawn: it sizes the copy and sets up scaler_
// for the fitted rectangle. Present updates the copy first and then scales the changed area,
// because window pixels at its edge can also mix in unchanged neighbours. RewrittenParts gathers
// window rectangles in a fixed array.
bool FittedScreen::Configure(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t windowWidth,
                             std::int32_t windowHeight, bool integerScale) {
  if (screenWidth <= 0 || screenHeight <= 0) return false;
  if (screenWidth != width_ || screenHeight != height_) {
    width_ = screenWidth;
    height_ = screenHeight;
    screen_.assign(static_cast<std::size_t>(screenWidth) * screenHeight * 3, 0);
  }
  return scaler_.Configure(screenWidth, screenHeight,
                           FitFrame(screenWidth, screenHeight, windowWidth, windowHeight, integerScale));
}

PixelRect FittedScreen::Present(const Frame& frame, const PixelRect& part, std::uint8_t* window,
                              std::ptrdiff_t windowRowStep) {
  if (frame.firstRow == nullptr || screen_.empty()) return {};
  const PixelRect on = CopyFramePart(frame, part, screen_.data(), width_, height_);
  if (on.width <= 0) return {};
  return scaler_.Scale(screen_.data(), std::ptrdiff_t{width_} * 3, on, window, windowRowStep);
}

PixelRect FittedScreen::Redraw(std::uint8_t* window, std::ptrdiff_t windowRowStep) const {
  return scaler_.Scale(screen_.data(), std::ptrdiff_t{width_} * 3, {0, 0, width_, height_}, window, windowRowStep);
}

void RewrittenParts::Add(const PixelRect& part) {
  if (part.width <= 0 || part.height <= 0) return;
  if (count_ < kRoom) {
    parts_[count_++] = part;
    return;
  }
  PixelRect& last = parts_[kRoom - 1];
  // Both far edges are taken before x and y move, since they depend on the old origin. Merging {0,
  // 0, 10, 10} with {20, 5, 4, 4} gives {0, 0, 24, 10}.
  const std::int32_t right = std::max(last.x + last.width, part.x + part.width);
  const std::int32_t bottom = std::max(last.y + last.height, part.y + part.height);
  last.x = std::min(last.x, part.x);
  last.y = std::min(last.y, part.y);
  last.width = right - last.x;
  last.height = bottom - last.y;
}

}  // namespace charveil::platform

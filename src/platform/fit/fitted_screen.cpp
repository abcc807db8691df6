// FittedScreen: the copy of the screen and its fitting into the window, shared by the backends whose
// window is not the screen's size.
#include "platform/fit/fitted_screen.h"

#include <algorithm>
#include <cstring>

namespace charveil::platform {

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

FitRect FittedScreen::Present(const Frame& frame, std::uint8_t* window, std::ptrdiff_t windowRowStep) {
  if (frame.firstRow == nullptr || screen_.empty()) return {};
  const std::int64_t left = std::max<std::int64_t>(frame.x, 0);
  const std::int64_t top = std::max<std::int64_t>(frame.y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{frame.x} + frame.width, width_);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{frame.y} + frame.rows, height_);
  if (left >= right || top >= bottom) return {};
  const std::ptrdiff_t screenStep = std::ptrdiff_t{width_} * 3;
  const auto rowBytes = static_cast<std::size_t>(right - left) * 3;
  for (std::int64_t y = top; y < bottom; ++y) {
    std::memcpy(&screen_[static_cast<std::size_t>(y * screenStep + left * 3)],
                frame.firstRow + (y - frame.y) * frame.rowStep + (left - frame.x) * 3, rowBytes);
  }
  const FitRect changed{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                        static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
  return scaler_.Scale(screen_.data(), screenStep, changed, window, windowRowStep);
}

FitRect FittedScreen::Redraw(std::uint8_t* window, std::ptrdiff_t windowRowStep) const {
  return scaler_.Scale(screen_.data(), std::ptrdiff_t{width_} * 3, {0, 0, width_, height_}, window, windowRowStep);
}

}  // namespace charveil::platform

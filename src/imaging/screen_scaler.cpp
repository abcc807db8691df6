// ScreenScaler: the screen fitted into the window, each frame scaled to its
// share of it.
#include "imaging/screen_scaler.h"

#include <algorithm>

namespace charveil {

// Clips a frame to the logical screen, works out which window rectangle its visible part covers,
// and has scaler_ draw it there. The geometry of the last successful configuration is remembered,
// so scaler_ is configured again only when the clipped frame, the screen size or the window size
// differs. Pixel content is not compared: a call with something to draw scales the whole visible
// part.
FitRect ScreenScaler::Scale(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, FitRect frame,
                            std::int32_t screenWidth, std::int32_t screenHeight, std::uint8_t* window,
                            std::ptrdiff_t windowRowStep, std::int32_t windowWidth, std::int32_t windowHeight) {
  if (frameFirstRow == nullptr || window == nullptr || screenWidth <= 0 || screenHeight <= 0) return {};
  // Only the part of the frame on the screen is drawn.
  const std::int64_t left = std::max<std::int64_t>(frame.x, 0);
  const std::int64_t top = std::max<std::int64_t>(frame.y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{frame.x} + frame.width, screenWidth);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{frame.y} + frame.height, screenHeight);
  if (left >= right || top >= bottom) return {};
  // Moves to the first visible pixel: for frame.x = -10, left is 0 and 30 bytes are skipped. The
  // signed row step makes this work for bottom-up frames too.
  frameFirstRow += (top - frame.y) * frameRowStep + (left - frame.x) * 3;
  frame = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
           static_cast<std::int32_t>(bottom - top)};

  const bool same = configured_ && frame == frame_ && screenWidth == screenWidth_ &&
                    screenHeight == screenHeight_ && windowWidth == windowWidth_ && windowHeight == windowHeight_;
  if (!same) {
    // Cleared first, so that a failed Configure cannot leave the old geometry marked as current.
    configured_ = false;
    const FitRect screen = FitFrame(screenWidth, screenHeight, windowWidth, windowHeight, false);
    // Screen position to window position, so that frames side by side meet
    // without gaps or overlaps.
    const auto across = [&](std::int64_t x) {
      return static_cast<std::int32_t>(screen.x + x * screen.width / screenWidth);
    };
    const auto down = [&](std::int64_t y) {
      return static_cast<std::int32_t>(screen.y + y * screen.height / screenHeight);
    };
    const std::int32_t left = across(frame.x);
    const std::int32_t top = down(frame.y);
    // The size is the difference of two mapped edges, not a scaled width. With a 4-pixel screen
    // fitted to 10, column 1 covers 2 to 5 and column 2 starts at 5.
    const FitRect target{left, top, across(std::int64_t{frame.x} + frame.width) - left,
                         down(std::int64_t{frame.y} + frame.height) - top};
    if (!scaler_.Configure(frame.width, frame.height, target)) return {};
    frame_ = frame;
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    windowWidth_ = windowWidth;
    windowHeight_ = windowHeight;
    configured_ = true;
  }
  return scaler_.Scale(frameFirstRow, frameRowStep, {0, 0, frame.width, frame.height}, window, windowRowStep);
}

}  // namespace charveil

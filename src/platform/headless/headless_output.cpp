// Headless backend: the display as memory (see headless_output.h).
#include "platform/headless/headless_output.h"

#include <algorithm>

namespace charveil::platform {

void HeadlessOutput::WindowSized(std::int32_t width, std::int32_t height) {
  hasWindow_ = true;
  // In full screen the screen keeps the mode's size, whatever size the window is given.
  if (!fullScreen_) ResizeScreen(width, height);
}

bool HeadlessOutput::Acquire() {
  displayHeld_ = hasWindow_ && !refuseDisplay;
  return displayHeld_;
}

bool HeadlessOutput::SetMode(const DisplayMode& mode) {
  // Needs a successful Acquire first; a refusal leaves the current mode and screen untouched.
  if (!displayHeld_ || refuseMode || mode.width <= 0 || mode.height <= 0) return false;
  fullScreen_ = true;
  modeScale_ = mode.scale;
  ++modesSet_;
  ResizeScreen(mode.width, mode.height);
  return true;
}

bool HeadlessOutput::Clear() {
  if (!fullScreen_ || refuseClear) return false;
  std::fill(screen_.begin(), screen_.end(), std::uint8_t{0});
  // The next Draw must copy the whole frame, since its changed parts alone would leave the rest
  // black.
  screenLost_ = true;
  return true;
}

// The screen keeps the mode's size and content until the next WindowSized.
void HeadlessOutput::Release() {
  displayHeld_ = false;
  fullScreen_ = false;
}

bool HeadlessOutput::Draw(const Frame& frame) {
  if (!hasWindow_ || frame.firstRow == nullptr) return false;
  // Recorded as the frame states them, even when the whole frame is copied below.
  lastChanged_.assign(frame.changed.begin(), frame.changed.end());
  if (screenLost_ || presentWholeFrames) {
    CopyFramePart(frame, {0, 0, frame.width, frame.rows}, screen_.data(), screenWidth_, screenHeight_);
  } else {
    for (const PixelRect& part : frame.changed) CopyFramePart(frame, part, screen_.data(), screenWidth_, screenHeight_);
  }
  screenLost_ = false;
  return true;
}

void HeadlessOutput::Presented(std::int64_t count) {
  // Calling an empty std::function would throw, so a missing observer is skipped.
  if (presentObserver_) presentObserver_(count);
}

void HeadlessOutput::ResizeScreen(std::int32_t width, std::int32_t height) {
  screenWidth_ = width;
  screenHeight_ = height;
  // Three bytes a pixel, all black: 640 x 480 takes 921600 bytes. Widening before multiplying
  // keeps the product out of 32-bit arithmetic.
  screen_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  screenLost_ = true;
}

bool HeadlessOutput::DisplaySize(std::int32_t* width, std::int32_t* height) {
  if (displayWidth <= 0 || displayHeight <= 0) return false;
  *width = displayWidth;
  *height = displayHeight;
  return true;
}

}  // namespace charveil::platform

// HeadlessOutput: the headless backend's display, a block of memory that holds what was last presented.
//
// Like a window that keeps its content, it takes only the changed part of a
// frame, and the whole frame after its content was lost (a new size, a
// clear). Out of full screen it is the size of the window; in full screen,
// of the mode. Taking the display, setting the mode and clearing can each be
// refused, to test the show's answers; an observer hears of every frame
// presented, so a script can act at a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace charveil::platform {

class HeadlessOutput : public Output {
 public:
  // Failures to act out.
  bool refuseDisplay = false;
  bool refuseMode = false;
  bool refuseClear = false;
  // Takes every frame whole, ignoring what it says changed.
  bool presentWholeFrames = false;
  // What RefreshRate reports.
  std::int32_t refreshRate = 60;
  // What DisplaySize reports; not known while a side is 0.
  std::int32_t displayWidth = 0;
  std::int32_t displayHeight = 0;

  // Called after every present with the number of frames presented so far.
  void SetPresentObserver(std::function<void(std::int64_t)> observer) { presentObserver_ = std::move(observer); }

  // Reading back. The screen is screenWidth() x screenHeight() pixels of
  // B,G,R, rows from the top, no padding.
  const std::vector<std::uint8_t>& screen() const { return screen_; }
  std::int32_t screenWidth() const { return screenWidth_; }
  std::int32_t screenHeight() const { return screenHeight_; }
  // The changed parts of the last frame presented, in frame pixels.
  const std::vector<PixelRect>& lastChanged() const { return lastChanged_; }
  bool fullScreen() const { return fullScreen_; }
  // The scale of the mode set (DisplayMode::scale): 0 for a mode the display is put in.
  std::int32_t modeScale() const { return modeScale_; }
  // Modes set so far.
  std::int32_t modesSet() const { return modesSet_; }
  bool displayHeld() const { return displayHeld_; }

  // The window it shows: made or placed at a client size, or gone.
  void WindowSized(std::int32_t width, std::int32_t height);
  void WindowGone() { hasWindow_ = false; }

  bool Acquire() override;
  bool SetMode(const DisplayMode& mode) override;
  bool Clear() override;
  void Release() override;
  std::int32_t RefreshRate() override { return refreshRate; }
  bool DisplaySize(std::int32_t* width, std::int32_t* height) override;

 protected:
  bool Draw(const Frame& frame) override;
  void Presented(std::int64_t count) override;

 private:
  void ResizeScreen(std::int32_t width, std::int32_t height);

  std::function<void(std::int64_t)> presentObserver_;
  std::vector<std::uint8_t> screen_;
  std::int32_t screenWidth_ = 0;
  std::int32_t screenHeight_ = 0;
  std::vector<PixelRect> lastChanged_;
  bool screenLost_ = true;  // the screen no longer holds the frames presented
  bool hasWindow_ = false;
  bool displayHeld_ = false;
  bool fullScreen_ = false;
  std::int32_t modeScale_ = 0;
  std::int32_t modesSet_ = 0;
};

}  // namespace charveil::platform

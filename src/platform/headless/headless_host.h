// HeadlessHost: a platform without a screen, for tests and offline runs.
//
// There is no native window: the "screen" is a block of memory that holds
// what was last presented, readable at any time. Like a window that keeps
// its content, it takes only the changed part of a frame, and the whole
// frame after its content was lost (a new size, a clear). Time is a virtual
// millisecond clock that moves only when the program waits (by the time it
// waited) or when the script moves it, so a run is repeatable. Input is
// scripted: messages are scheduled for a moment of the virtual clock, and an
// observer hears of every frame presented, so it can act at a frame. Message
// boxes are recorded instead of shown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace charveil::platform {

struct ShownMessageBox {
  std::string caption;
  std::string text;
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(std::uint32_t clockStart = 0);

  // Script.
  // Delivers `message` once the virtual clock has reached `time`; a wait
  // ends early at that moment, as input wakes a real wait. A key message
  // scheduled while the script holds Alt down carries kKeyContextAlt, as a
  // real key event does whenever it is handled.
  void ScheduleMessage(std::uint32_t time, const Message& message);
  void SetKeyDown(std::uint32_t key, bool down);
  // Called after every present with the number of frames presented so far.
  void SetPresentObserver(std::function<void(std::int64_t)> observer) { presentObserver_ = std::move(observer); }
  // Moves the clock on, as work that takes time would (a slow frame).
  void AdvanceClock(std::uint32_t milliseconds) { clock_ += milliseconds; }
  // Failures to act out.
  bool refuseClass = false;
  bool refuseWindow = false;
  bool refuseDisplay = false;
  bool refuseMode = false;
  bool refuseClear = false;
  // Takes every frame whole, ignoring what it says changed.
  bool presentWholeFrames = false;
  // What RefreshRate reports.
  std::int32_t refreshRate = 60;

  // Reading back. The screen is screenWidth() x screenHeight() pixels of
  // B,G,R, rows from the top, no padding.
  const std::vector<std::uint8_t>& screen() const { return screen_; }
  std::int32_t screenWidth() const { return screenWidth_; }
  std::int32_t screenHeight() const { return screenHeight_; }
  const std::vector<ShownMessageBox>& messageBoxes() const { return messageBoxes_; }
  // How many times the program waited (and so woke up again).
  std::int64_t wakeCount() const { return wakeCount_; }
  // The changed parts of the last frame presented, in frame pixels.
  const std::vector<PixelRect>& lastChanged() const { return lastChanged_; }
  bool windowExists() const { return windowExists_; }
  bool windowShown() const { return windowShown_; }
  bool cursorHidden() const { return cursorHidden_; }
  bool fullScreen() const { return fullScreen_; }
  bool displayHeld() const { return displayHeld_; }
  std::uint32_t timerPeriod() const { return timerPeriod_; }

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool CreateNativeWindow(const WindowOptions& options) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override { cursorHidden_ = true; }
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  // The display is held, put in a mode and cleared in memory; each can be refused (refuseDisplay,
  // refuseMode, refuseClear) to test the show's answers.
  bool AcquireDisplay() override;
  bool SetDisplayMode(const DisplayMode& mode) override;
  bool ClearDisplay() override;
  void ReleaseDisplay() override;
  std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(clock_); }
  std::int32_t RefreshRate() override { return refreshRate; }
  void WaitForInput(std::uint32_t milliseconds) override;
  std::uint32_t FinestTimerPeriod() override { return 1; }
  bool BeginTimerPeriod(std::uint32_t milliseconds) override;
  void EndTimerPeriod(std::uint32_t milliseconds) override;

 protected:
  bool DrawFrame(const Frame& frame) override;
  void FramePresented(std::int64_t count) override;
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

 private:
  void ResizeScreen(std::int32_t width, std::int32_t height);

  std::uint64_t clock_;
  std::multimap<std::uint64_t, Message> scheduled_;
  std::vector<std::uint32_t> keysDown_;
  std::function<void(std::int64_t)> presentObserver_;
  std::vector<std::uint8_t> screen_;
  std::int32_t screenWidth_ = 0;
  std::int32_t screenHeight_ = 0;
  std::int32_t windowWidth_ = 0;
  std::int32_t windowHeight_ = 0;
  std::vector<ShownMessageBox> messageBoxes_;
  std::int64_t wakeCount_ = 0;
  std::vector<PixelRect> lastChanged_;
  bool screenLost_ = true;  // the screen no longer holds the frames presented
  bool classRegistered_ = false;
  bool windowExists_ = false;
  bool windowShown_ = false;
  bool cursorHidden_ = false;
  bool displayHeld_ = false;
  bool fullScreen_ = false;
  std::uint32_t timerPeriod_ = 0;
};

}  // namespace charveil::platform

// HeadlessHost: a platform without a screen, for tests and offline runs.
//
// There is no native window: the window is a few flags, and its display is
// memory (HeadlessOutput, headless_output.h). Time is a virtual millisecond
// clock that moves only when the program waits (by the time it waited) or
// when the script moves it, so a run is repeatable. Input is scripted:
// messages are scheduled for a moment of the virtual clock. Message boxes
// are recorded instead of shown.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless_output.h"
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
  // Moves the clock on, as work that takes time would (a slow frame).
  void AdvanceClock(std::uint32_t milliseconds) { clock_ += milliseconds; }
  // Failures to act out.
  bool refuseClass = false;
  bool refuseWindow = false;

  // Reading back. What was shown is the output's.
  const HeadlessOutput& output() const { return output_; }
  const std::vector<ShownMessageBox>& messageBoxes() const { return messageBoxes_; }
  // How many times the program waited (and so woke up again).
  std::int64_t wakeCount() const { return wakeCount_; }
  bool windowExists() const { return windowExists_; }
  bool windowShown() const { return windowShown_; }
  bool cursorHidden() const { return cursorHidden_; }
  std::uint32_t timerPeriod() const { return timerPeriod_; }

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool CreateNativeWindow(const WindowOptions& options) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override { cursorHidden_ = true; }
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  HeadlessOutput& output() override { return output_; }
  std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(clock_); }
  void WaitForInput(std::uint32_t milliseconds) override;
  std::uint32_t FinestTimerPeriod() override { return 1; }
  bool BeginTimerPeriod(std::uint32_t milliseconds) override;
  void EndTimerPeriod(std::uint32_t milliseconds) override;

 protected:
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

 private:
  std::uint64_t clock_;
  std::multimap<std::uint64_t, Message> scheduled_;
  std::vector<std::uint32_t> keysDown_;
  HeadlessOutput output_;
  std::int32_t windowWidth_ = 0;
  std::int32_t windowHeight_ = 0;
  std::vector<ShownMessageBox> messageBoxes_;
  std::int64_t wakeCount_ = 0;
  bool classRegistered_ = false;
  bool windowExists_ = false;
  bool windowShown_ = false;
  bool cursorHidden_ = false;
  std::uint32_t timerPeriod_ = 0;
};

}  // namespace charveil::platform

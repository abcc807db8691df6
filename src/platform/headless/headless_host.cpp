// Headless backend: the Host of platform/platform.h without a screen.
//
// Implements the window as a few flags (its display is a HeadlessOutput),
// the clock as a virtual counter that the waits move on, and input as a
// schedule of messages set up by the caller (see headless_host.h).
#include "platform/headless/headless_host.h"

#include <algorithm>

namespace charveil::platform {

HeadlessHost::HeadlessHost(std::uint32_t clockStart) : clock_(clockStart) {}

void HeadlessHost::ScheduleMessage(std::uint32_t time, const Message& message) {
  // Times are read as the clock's 32-bit values, so they work across a wrap.
  const auto ahead = static_cast<std::int32_t>(time - static_cast<std::uint32_t>(clock_));
  Message stamped = message;
  const bool key = message.kind == MessageKind::KeyDown || message.kind == MessageKind::KeyUp ||
                   message.kind == MessageKind::SysKeyDown || message.kind == MessageKind::SysKeyUp;
  if (key && IsKeyDown(kKeyAlt)) stamped.param2 |= kKeyContextAlt;
  scheduled_.emplace(clock_ + static_cast<std::uint64_t>(std::max(ahead, 0)), stamped);
}

void HeadlessHost::SetKeyDown(std::uint32_t key, bool down) {
  std::erase(keysDown_, key);
  if (down) keysDown_.push_back(key);
}

bool HeadlessHost::IsKeyDown(std::uint32_t key) {
  return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end();
}

bool HeadlessHost::RegisterWindowClass(const WindowClass&) {
  classRegistered_ = !refuseClass;
  return classRegistered_;
}

bool HeadlessHost::CreateNativeWindow(const WindowOptions& options) {
  if (!classRegistered_ || refuseWindow) return false;
  windowWidth_ = options.widthOrDefault();
  windowHeight_ = options.heightOrDefault();
  windowExists_ = true;
  output_.WindowSized(windowWidth_, windowHeight_);
  return true;
}

void HeadlessHost::ClientSize(std::int32_t* width, std::int32_t* height) {
  *width = windowExists_ ? windowWidth_ : 0;
  *height = windowExists_ ? windowHeight_ : 0;
}

void HeadlessHost::ShowNativeWindow(std::int32_t) {
  if (!windowExists_) return;
  windowShown_ = true;
  DeliverMessage({MessageKind::ShowWindow, 1, 0});
}

void HeadlessHost::PlaceWindow(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height) {
  if (!windowExists_) return;
  windowWidth_ = std::max(width, 0);
  windowHeight_ = std::max(height, 0);
  windowShown_ = true;
  output_.WindowSized(windowWidth_, windowHeight_);
}

void HeadlessHost::ShowMessageBox(const char* text, const char* caption) {
  messageBoxes_.push_back({caption, text});
}

void HeadlessHost::WaitForInput(std::uint32_t milliseconds) {
  ++wakeCount_;
  std::uint64_t wake = clock_ + milliseconds;
  if (!scheduled_.empty()) wake = std::min(wake, std::max(scheduled_.begin()->first, clock_));
  clock_ = wake;
}

bool HeadlessHost::BeginTimerPeriod(std::uint32_t milliseconds) {
  timerPeriod_ = milliseconds;
  return true;
}

void HeadlessHost::EndTimerPeriod(std::uint32_t milliseconds) {
  if (timerPeriod_ == milliseconds) timerPeriod_ = 0;
}

bool HeadlessHost::NextNativeMessage(Message* message) {
  if (scheduled_.empty() || scheduled_.begin()->first > clock_) return false;
  *message = scheduled_.begin()->second;
  scheduled_.erase(scheduled_.begin());
  return true;
}

bool HeadlessHost::DestroyNativeWindow() {
  if (!windowExists_) return false;
  windowExists_ = false;
  windowShown_ = false;
  output_.WindowGone();
  return true;
}

}  // namespace charveil::platform

// What every backend shares: placing a frame's part on its screen, counting
// the frames presented, the queue order of messages, delivery to the
// attached window and the platform's default processing.
#include "platform/platform.h"

#include <algorithm>

namespace charveil::platform {

PixelRect PartOnScreen(const Frame& frame, const PixelRect& part, const PixelRect& visible) {
  // In 64 bits, so that no position can overflow.
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{frame.x} + std::max(part.x, 0), visible.x);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{frame.y} + std::max(part.y, 0), visible.y);
  const std::int64_t right =
      std::min(std::int64_t{frame.x} + std::min<std::int64_t>(std::int64_t{part.x} + part.width, frame.width),
               std::int64_t{visible.x} + visible.width);
  const std::int64_t bottom =
      std::min(std::int64_t{frame.y} + std::min<std::int64_t>(std::int64_t{part.y} + part.height, frame.rows),
               std::int64_t{visible.y} + visible.height);
  if (left >= right || top >= bottom) return {};
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
          static_cast<std::int32_t>(bottom - top)};
}

bool Host::TakeMessage(Message* message) {
  if (!posted_.empty()) {
    *message = posted_.front();
    posted_.pop_front();
    return true;
  }
  if (NextNativeMessage(message)) return true;
  if (quitPending_) {
    quitPending_ = false;
    *message = {MessageKind::Quit, quitCode_, 0};
    return true;
  }
  return false;
}

void Host::DeliverMessage(const Message& message) {
  if (target_ != nullptr) {
    target_->Deliver(message);
  } else {
    DefaultProcessing(message);
  }
}

bool Host::Present(const Frame& frame) {
  if (!DrawFrame(frame)) return false;
  lastPresentTime_ = Milliseconds();
  if (presentCount_++ == 0) firstPresentTime_ = lastPresentTime_;
  FramePresented(presentCount_);
  return true;
}

void Host::PostQuit(std::uint32_t code) {
  quitPending_ = true;
  quitCode_ = code;
}

void Host::DefaultProcessing(const Message& message) {
  switch (message.kind) {
    case MessageKind::Close:
      if (DestroyNativeWindow()) {
        DeliverMessage({MessageKind::Destroy, 0, 0});
        target_ = nullptr;
      }
      break;
    case MessageKind::SysCommand:
      if (message.param1 == kSysCommandClose) DeliverMessage({MessageKind::Close, 0, 0});
      break;
    case MessageKind::SysKeyDown:
      if (message.param1 == kKeyF4 && (message.param2 & kKeyContextAlt) != 0) {
        DeliverMessage({MessageKind::SysCommand, kSysCommandClose, 0});
      }
      break;
    default:
      break;
  }
}

}  // namespace charveil::platform

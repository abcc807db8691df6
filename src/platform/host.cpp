// The message handling every backend shares: the queue order, delivery to
// the attached window and the platform's default processing.
#include "platform/platform.h"

namespace charveil::platform {

bool Host::PeekMessage(Message* message) {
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

void Host::SendMessage(const Message& message) {
  if (target_ != nullptr) {
    target_->Deliver(message);
  } else {
    DefaultProcessing(message);
  }
}

void Host::PostQuit(std::uint32_t code) {
  quitPending_ = true;
  quitCode_ = code;
}

void Host::DefaultProcessing(const Message& message) {
  switch (message.kind) {
    case MessageKind::Close:
      if (DestroyNativeWindow()) {
        SendMessage({MessageKind::Destroy, 0, 0});
        target_ = nullptr;
      }
      break;
    case MessageKind::SysCommand:
      if (message.param1 == kSysCommandClose) SendMessage({MessageKind::Close, 0, 0});
      break;
    case MessageKind::SysKeyDown:
      if (message.param1 == kKeyF4 && (message.param2 & kKeyContextAlt) != 0) {
        SendMessage({MessageKind::SysCommand, kSysCommandClose, 0});
      }
      break;
    default:
      break;
  }
}

}  // namespace charveil::platform

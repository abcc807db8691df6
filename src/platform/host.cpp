// What every backend shares: placing a frame's part on its screen and
// copying it there, counting the frames presented, the clock, the queue
// order of messages, delivery to the attached window and the platform's
// default processing.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

#include "platform/monotonic_clock.h"

namespace charveil::platform {

// Works out the edges rather than the sizes: with the frame at x = -10, a part at 0 of width 30
// spans -10 to 20, and a visible area starting at 0 leaves left 0, right 20, width 20.
PixelRect PartOnScreen(const Frame& frame, const PixelRect& part, const PixelRect& visible) {
  // In 64 bits, so that no position can overflow.
  const std::int64_t left = std::max<std::int64_t>(std::int64_t{frame.x} + std::max(part.x, 0), visible.x);
  const std::int64_t top = std::max<std::int64_t>(std::int64_t{frame.y} + std::max(part.y, 0), visible.y);
  // The part's right edge is cut to the frame before the frame's position is added, so an
  // oversized part cannot reach past the frame's pixels.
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

PixelRect CopyFramePart(const Frame& frame, const PixelRect& part, std::uint8_t* screen, std::int32_t screenWidth,
                        std::int32_t screenHeight) {
  const PixelRect on = PartOnScreen(frame, part, {0, 0, screenWidth, screenHeight});
  const std::size_t screenStep = static_cast<std::size_t>(screenWidth) * 3;
  for (std::int32_t y = on.y; y < on.y + on.height; ++y) {
    // Row by row, because the frame's rows may be padded or run bottom-up while the screen's are
    // packed.
    std::memcpy(screen + static_cast<std::size_t>(y) * screenStep + static_cast<std::size_t>(on.x) * 3,
                FramePixel(frame, on.x, y), static_cast<std::size_t>(on.width) * 3);
  }
  return on;
}

std::uint32_t Host::Milliseconds() { return MonotonicMilliseconds(); }

bool Host::TakeMessage(Message* message) {
  if (!posted_.empty()) {
    *message = posted_.front();
    posted_.pop_front();
    return true;
  }
  if (NextNativeMessage(message)) return true;
  // Reached only when both queues are empty, so messages already waiting come out before Quit.
  // Clearing the flag hands it out once per request.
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

bool Output::Present(const Frame& frame) {
  if (!Draw(frame)) return false;
  // Counted before the call, so the first frame reports 1; a failed Draw changes nothing here.
  Presented(++presentCount_);
  return true;
}

// A second call before Quit is taken replaces the code and still yields one Quit.
void Host::PostQuit(std::uint32_t code) {
  quitPending_ = true;
  quitCode_ = code;
}

// Each step goes back through DeliverMessage, so an attached target sees it first and can stop the
// chain: Alt+F4 becomes SysCommand, then Close, then Destroy, as long as each is passed on to
// here.
void Host::DefaultProcessing(const Message& message) {
  switch (message.kind) {
    case MessageKind::Close:
      // A repeated Close finds no window and sends no second Destroy.
      if (DestroyNativeWindow()) {
        DeliverMessage({MessageKind::Destroy, 0, 0});
        // Detached only after Destroy, which the target must still receive; later messages get
        // default processing.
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

// The timed waits: one ppoll() of the descriptor and the stop-signal pipe, and a sleep that goes on
// until the moment even when a signal cuts it short.
#include "platform/posix/timed_wait.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "platform/monotonic_clock.h"
#include "platform/posix/stop_signals.h"

namespace charveil::platform {
namespace {

timespec Span(std::int64_t nanoseconds) {
  return {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
}

}  // namespace

void WaitForInputOrStop(int descriptor, std::int64_t until) {
  pollfd inputs[2] = {{descriptor, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
  const timespec timeout = Span(std::max<std::int64_t>(until - MonotonicNanoseconds(), 0));
  ppoll(inputs, StopSignalFd() >= 0 ? 2 : 1, until < 0 ? nullptr : &timeout, nullptr);
}

void SleepUntil(std::int64_t moment) {
  for (std::int64_t left = moment - MonotonicNanoseconds(); left > 0; left = moment - MonotonicNanoseconds()) {
    const timespec pause = Span(left);
    nanosleep(&pause, nullptr);
  }
}

}  // namespace charveil::platform

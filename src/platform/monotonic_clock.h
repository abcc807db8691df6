// The monotonic clock Host::Milliseconds reads unless a backend has its own,
// and how long to wait for it to move on by a number of milliseconds.
//
// A wait of n whole milliseconds started in the middle of one ends up to a
// millisecond after the clock has moved on by n, which at a 5 ms frame
// interval costs a tenth of the ticks; the POSIX backends wait to the
// nanosecond instead (posix/timed_wait.h).
#pragma once

#include <chrono>
#include <cstdint>

namespace charveil::platform {

inline std::int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// In milliseconds, wrapping at 32 bits.
inline std::uint32_t MonotonicMilliseconds() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000));
}

// The moment (MonotonicNanoseconds) at which MonotonicMilliseconds() will
// have moved on by `milliseconds` from its value now.
inline std::int64_t WhenClockPasses(std::uint32_t milliseconds) {
  return (MonotonicNanoseconds() / 1000000 + milliseconds) * 1000000;
}

}  // namespace charveil::platform

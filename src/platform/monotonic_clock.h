// The millisecond clock of the POSIX backends, and how long to wait for it
// to move on by a number of milliseconds.
//
// A wait of n whole milliseconds started in the middle of one ends up to a
// millisecond after the clock has moved on by n, which at a 5 ms frame
// interval costs a tenth of the ticks; the backends wait to the nanosecond
// instead.
#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace charveil::platform {

inline std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The clock Host::Milliseconds reads: CLOCK_MONOTONIC in milliseconds,
// wrapping at 32 bits.
inline std::uint32_t MonotonicMilliseconds() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1000000));
}

// The moment (MonotonicNanoseconds) at which MonotonicMilliseconds() will
// have moved on by `milliseconds` from its value now.
inline std::int64_t WhenClockPasses(std::uint32_t milliseconds) {
  return (MonotonicNanoseconds() / 1000000 + milliseconds) * 1000000;
}

// Sleeps until that moment (at once when it has passed).
inline void SleepUntil(std::int64_t moment) {
  const timespec until{static_cast<time_t>(moment / 1000000000), static_cast<long>(moment % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace charveil::platform

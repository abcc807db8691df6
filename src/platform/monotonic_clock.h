// The millisecond clock of the POSIX backends, and how long to wait for it
// to move on by a number of milliseconds.
//
// A wait of n whole milliseconds started in the middle of one ends up to a
// millisecond after the clock has moved on by n, which at a 5 ms frame
// interval costs a tenth of the ticks; the backends wait to the nanosecond
// instead.
#pragma once

#include <time.h>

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

// Nanoseconds from now until MonotonicMilliseconds() has moved on by
// `milliseconds` from its value now.
inline std::int64_t NanosecondsUntilClockPasses(std::uint32_t milliseconds) {
  const std::int64_t now = MonotonicNanoseconds();
  return (now / 1000000 + milliseconds) * 1000000 - now;
}

}  // namespace charveil::platform

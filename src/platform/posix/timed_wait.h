// The timed waits of the POSIX backends: for a descriptor or a stop signal, or for a moment alone, each
// ending at a moment of the monotonic clock (platform/monotonic_clock.h) to the nanosecond.
#pragma once

#include <cstdint>

namespace charveil::platform {

inline constexpr std::int64_t kWaitForever = -1;

// Returns when `descriptor` has something to read, a stop signal arrives (once the stop signals are
// installed: stop_signals.h), a signal interrupts the wait, or MonotonicNanoseconds() reaches `until`;
// a negative `until` (kWaitForever) has no end.
void WaitForInputOrStop(int descriptor, std::int64_t until);

// Sleeps until MonotonicNanoseconds() reaches `moment` (at once when it has passed).
void SleepUntil(std::int64_t moment);

}  // namespace charveil::platform

// ReportTickRate: the line a show prints at exit, when CHARVEIL_REPORT_TICKS
// is set, saying how many ticks it ran and how fast.
#pragma once

#include <cstdint>

namespace charveil {

// `ticks` ticks run between `startMs` (the start of the pump, which a tick
// follows by one interval) and `lastMs` (when the last one ran) of a
// millisecond clock.
void ReportTickRate(std::int64_t ticks, std::uint32_t startMs, std::uint32_t lastMs);

}  // namespace charveil

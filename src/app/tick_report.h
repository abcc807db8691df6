// ReportTickRate: the line a show prints at exit, when CHARVEIL_REPORT_TICKS
// is set, saying how many ticks it ran and how fast.
#pragma once

#include <cstdint>

namespace charveil {

// `ticks` ticks, the first run at `firstMs` and the last at `lastMs` of a
// millisecond clock.
void ReportTickRate(std::int64_t ticks, std::uint32_t firstMs, std::uint32_t lastMs);

}  // namespace charveil

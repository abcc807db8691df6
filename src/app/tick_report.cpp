// The tick rate line on stderr.
#include "app/tick_report.h"

#include <cstdio>
#include <cstdlib>

namespace charveil {

void ReportTickRate(std::int64_t ticks, std::uint32_t startMs, std::uint32_t lastMs) {
  if (std::getenv("CHARVEIL_REPORT_TICKS") == nullptr) return;
  // Unsigned subtraction stays right when the clock wraps: 4294967290 to 10 gives 16.
  const std::uint32_t span = lastMs - startMs;
  // A zero span prints a rate of 0.0 instead of dividing by zero.
  std::fprintf(stderr, "charveil: %lld ticks in %u ms (%.1f per second)\n", static_cast<long long>(ticks), span,
               span > 0 ? static_cast<double>(ticks) * 1000.0 / span : 0.0);
  std::fflush(stderr);
}

}  // namespace charveil

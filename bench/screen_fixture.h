// What the screen benchmarks share: the 1024 x 768 frame, a loaded 8 x 12
// font with a noisy strip, a memcpy of the frame to compare against, and the
// timing loop that measures both in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "art/font.h"
#include "app/screen_layout.h"

namespace charveil::bench {

inline constexpr std::uint8_t kGlyphWidth = 8;
inline constexpr std::uint8_t kGlyphHeight = 12;
inline constexpr std::int32_t kColumns = kFixedScreenWidth / kGlyphWidth;
inline constexpr std::int32_t kRows = kFixedScreenHeight / kGlyphHeight;
inline constexpr std::size_t kFrameBytes = std::size_t{3} * kFixedScreenWidth * kFixedScreenHeight;

// Loads into `font` an 8 x 12 font whose strip has a pseudo-random half of
// its pixels inked.
bool LoadNoiseFont(OFnt& font);

// Copies as many bytes as the frame's pixels take.
class FrameCopy {
 public:
  FrameCopy() : from_(kFrameBytes, 0x5A), to_(kFrameBytes, 0) {}
  void Copy() {
    std::memcpy(to_.data(), from_.data(), kFrameBytes);
    benchmark::DoNotOptimize(to_.data());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<std::uint8_t> from_, to_;
};

// Runs `work` and a frame copy alternately in every iteration, reports the
// time of `work` as the iteration time (use with UseManualTime) and adds the
// counters memcpy_us and x_memcpy, the ratio of the two in this one run.
template <typename Work>
void AgainstMemcpy(benchmark::State& state, Work work) {
  FrameCopy copy;
  using Clock = std::chrono::steady_clock;
  Clock::duration worked{};
  Clock::duration copied{};
  for (auto _ : state) {
    const auto start = Clock::now();
    work();
    benchmark::ClobberMemory();
    const auto middle = Clock::now();
    copy.Copy();
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    worked += middle - start;
    copied += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["memcpy_us"] = std::chrono::duration<double, std::micro>(copied).count() / iterations;
  state.counters["x_memcpy"] = copied.count() > 0 ? static_cast<double>(worked.count()) / copied.count() : 0.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kFrameBytes));
}

}  // namespace charveil::bench

// Fitting the 1024 x 768 frame into a window: into a 1920 x 1080 monitor (1440 x 1080, bilinear), into
// the 565 x 317 settings preview (423 x 317, area filter) and twice its size (crisp replication).
#include <benchmark/benchmark.h>

#include <vector>

#include "imaging/frame_fit.h"

namespace charveil {
namespace {

void BM_ScaleFrame(benchmark::State& state) {
  const auto windowWidth = static_cast<std::int32_t>(state.range(0));
  const auto windowHeight = static_cast<std::int32_t>(state.range(1));
  constexpr std::int32_t kWidth = 1024;
  constexpr std::int32_t kHeight = 768;
  std::vector<std::uint8_t> frame(std::size_t{kWidth} * kHeight * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 / 5);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(windowWidth) * windowHeight * 4);
  FrameScaler scaler;
  const FitRect target = FitFrame(kWidth, kHeight, windowWidth, windowHeight, false);
  if (!scaler.Configure(kWidth, kHeight, target)) {
    state.SkipWithError("no target");
    return;
  }
  for (auto _ : state) {
    // Bottom-up, as the back buffer keeps its rows.
    scaler.Scale(frame.data() + std::size_t{kWidth} * 3 * (kHeight - 1), -std::ptrdiff_t{kWidth} * 3,
                 {0, 0, kWidth, kHeight}, window.data(), std::ptrdiff_t{windowWidth} * 4);
    benchmark::DoNotOptimize(window.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * target.width * target.height);
}
BENCHMARK(BM_ScaleFrame)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Args({565, 317})
    ->Args({2048, 1536})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace charveil

// What the saver's backend does with every frame before sending it to the X server: the presented back
// buffer copied into the kept screen and fitted into the window (1920 x 1080: bilinear to 1440 x 1080;
// 1024 x 768: the copy and a one-to-one conversion).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/fit/fitted_screen.h"

namespace charveil::platform {
namespace {

void BM_PresentFitted(benchmark::State& state) {
  const auto windowWidth = static_cast<std::int32_t>(state.range(0));
  const auto windowHeight = static_cast<std::int32_t>(state.range(1));
  constexpr std::int32_t kWidth = 1024;
  constexpr std::int32_t kHeight = 768;
  std::vector<std::uint8_t> backBuffer(std::size_t{kWidth} * kHeight * 3);
  for (std::size_t i = 0; i < backBuffer.size(); ++i) backBuffer[i] = static_cast<std::uint8_t>(i * 7 / 5);
  std::vector<std::uint8_t> window(static_cast<std::size_t>(windowWidth) * windowHeight * 4);
  FittedScreen screen;
  if (!screen.Configure(kWidth, kHeight, windowWidth, windowHeight, false)) {
    state.SkipWithError("no target");
    return;
  }
  Frame frame;
  frame.firstRow = backBuffer.data() + std::size_t{kWidth} * 3 * (kHeight - 1);
  frame.rowStep = -std::ptrdiff_t{kWidth} * 3;
  frame.width = kWidth;
  frame.rows = kHeight;
  for (auto _ : state) {
    benchmark::DoNotOptimize(screen.Present(frame, window.data(), std::ptrdiff_t{windowWidth} * 4));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentFitted)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace charveil::platform

// Fitting the 1024 x 768 frame into a window: into a 1920 x 1080 monitor (1440 x 1080, bilinear), into
// the 565 x 317 settings preview (423 x 317, area filter) and into 2048 x 1536 (crisp replication); and
// what the saver's backend does with every frame before it goes to the X server (FittedScreen: the copy
// into the kept screen, then the fit).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/fit/frame_fit.h"
#include "platform/fit/fitted_screen.h"

namespace charveil {
namespace {

constexpr std::int32_t kWidth = 1024;
constexpr std::int32_t kHeight = 768;

// A patterned back buffer, bottom-up as the program keeps it, and a window of the benchmark's size.
struct Buffers {
  std::int32_t windowWidth;
  std::int32_t windowHeight;
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> window;

  explicit Buffers(const benchmark::State& state)
      : windowWidth(static_cast<std::int32_t>(state.range(0))),
        windowHeight(static_cast<std::int32_t>(state.range(1))),
        frame(std::size_t{kWidth} * kHeight * 3),
        window(static_cast<std::size_t>(windowWidth) * windowHeight * 4) {
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 / 5);
  }
  const std::uint8_t* FirstRow() const { return frame.data() + std::size_t{kWidth} * 3 * (kHeight - 1); }
  static std::ptrdiff_t RowStep() { return -std::ptrdiff_t{kWidth} * 3; }
  std::ptrdiff_t WindowStep() const { return std::ptrdiff_t{windowWidth} * 4; }
};

void BM_ScaleFrame(benchmark::State& state) {
  Buffers buffers(state);
  FrameScaler scaler;
  const PixelRect target = FitFrame(kWidth, kHeight, buffers.windowWidth, buffers.windowHeight, false);
  if (!scaler.Configure(kWidth, kHeight, target)) {
    state.SkipWithError("no target");
    return;
  }
  for (auto _ : state) {
    scaler.Scale(buffers.FirstRow(), Buffers::RowStep(), {0, 0, kWidth, kHeight}, buffers.window.data(),
                 buffers.WindowStep());
    benchmark::DoNotOptimize(buffers.window.data());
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

void BM_PresentFitted(benchmark::State& state) {
  Buffers buffers(state);
  platform::FittedScreen screen;
  if (!screen.Configure(kWidth, kHeight, buffers.windowWidth, buffers.windowHeight, false)) {
    state.SkipWithError("no target");
    return;
  }
  const platform::Frame frame{buffers.FirstRow(), Buffers::RowStep(), kWidth, kHeight, 0, 0, {}, {}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        screen.Present(frame, {0, 0, kWidth, kHeight}, buffers.window.data(), buffers.WindowStep()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentFitted)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace charveil

// Compositing a 400 x 400 intro frame into the 1024 x 768 back buffer,
// through a colour key and through an opacity plane.
#include <benchmark/benchmark.h>

#include "imaging/bitmap.h"

namespace charveil {
namespace {

void BM_DrawFrame(benchmark::State& state) {
  const bool withPlane = state.range(0) != 0;
  OBitmap screen;
  OBitmap frame;
  screen.Allocate(1024, 768, 0);
  frame.Allocate(400, 400, 0x808080);
  // Stripes of the key colour (or of a half-transparent plane).
  for (std::int32_t y = 0; y < 400; y += 2) {
    for (std::int32_t x = 0; x < 400; ++x) frame.Row(y)[3 * x] = static_cast<std::uint8_t>(x);
  }
  frame.SetColorKey(-1);
  if (withPlane) {
    AlphaPlane* plane = frame.CreateAlphaPlane(std::size_t{400} * 400 + 400 + 1);
    if (plane == nullptr) {
      state.SkipWithError("no memory for the plane");
      return;
    }
    for (std::size_t i = 0; i < std::size_t{400} * 400 + 400 + 1; ++i) plane[i] = static_cast<AlphaPlane>(i % 3 * 127);
  }
  for (auto _ : state) {
    screen.Draw(&frame, 312, 184);
    benchmark::DoNotOptimize(screen.store->pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 400 * 400 * 3);
}
BENCHMARK(BM_DrawFrame)->ArgName("plane")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace charveil

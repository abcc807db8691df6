// Presenting a whole frame of the show's screen on a display of its own size: the full-screen program's
// conversion of the 24-bit rows into the window surface's 32-bit pixels (each pixel repeated `scale` times
// across, the row repeated down), the saver's kept copy and pixel repetition (FittedScreen at a whole-number
// factor), and, for comparison, a plain copy of the 32-bit window pixels, which is what presenting would
// cost with a back buffer in the window's format.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/fit/fitted_screen.h"
#include "platform/sdl/pixel_rows.h"

namespace charveil {
namespace {

// A patterned screen of range(0) x range(1) pixels, bottom-up as the show keeps it, and a window of
// range(2) times its size.
struct Frames {
  std::int32_t width;
  std::int32_t height;
  std::int32_t scale;
  std::vector<std::uint8_t> screen;
  std::vector<std::uint8_t> window;

  explicit Frames(const benchmark::State& state)
      : width(static_cast<std::int32_t>(state.range(0))),
        height(static_cast<std::int32_t>(state.range(1))),
        scale(static_cast<std::int32_t>(state.range(2))),
        screen(static_cast<std::size_t>(width) * height * 3),
        window(static_cast<std::size_t>(width) * scale * height * scale * 4) {
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 7 / 5);
  }
  const std::uint8_t* FirstRow() const { return screen.data() + std::size_t{3} * width * (height - 1); }
  std::ptrdiff_t RowStep() const { return -std::ptrdiff_t{width} * 3; }
  std::ptrdiff_t WindowStep() const { return std::ptrdiff_t{width} * scale * 4; }
};

void BM_ConvertToSurface(benchmark::State& state) {
  Frames frames(state);
  SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_RGB888);
  for (auto _ : state) {
    for (std::int32_t y = 0; y < frames.height; ++y) {
      std::uint8_t* first = frames.window.data() + y * frames.scale * frames.WindowStep();
      platform::ConvertRow(frames.FirstRow() + y * frames.RowStep(), frames.width, frames.scale, *format, first);
      for (std::int32_t s = 1; s < frames.scale; ++s) {
        std::memcpy(first + s * frames.WindowStep(), first, static_cast<std::size_t>(frames.WindowStep()));
      }
    }
    benchmark::DoNotOptimize(frames.window.data());
    benchmark::ClobberMemory();
  }
  SDL_FreeFormat(format);
}

void BM_ReplicateFitted(benchmark::State& state) {
  Frames frames(state);
  platform::FittedScreen fitted;
  if (!fitted.Configure(frames.width, frames.height, frames.width * frames.scale, frames.height * frames.scale,
                        true)) {
    state.SkipWithError("no target");
    return;
  }
  const platform::Frame frame{frames.FirstRow(), frames.RowStep(), frames.width, frames.height, 0, 0, {}, {}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        fitted.Present(frame, {0, 0, frames.width, frames.height}, frames.window.data(), frames.WindowStep()));
    benchmark::ClobberMemory();
  }
}

void BM_CopyWindowPixels(benchmark::State& state) {
  Frames frames(state);
  std::vector<std::uint8_t> copy(frames.window.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frames.window.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

// The fixed screen at 1024 x 768, the 1920 x 1080 screen at scale 1, and at scale 2 on 3840 x 2160.
#define CHARVEIL_SIZES(bench)                                                                                     \
  BENCHMARK(bench)->ArgNames({"width", "height", "scale"})->Args({1024, 768, 1})->Args({1920, 1080, 1})->Args(  \
      {1920, 1080, 2})->Unit(benchmark::kMillisecond)
CHARVEIL_SIZES(BM_ConvertToSurface);
CHARVEIL_SIZES(BM_ReplicateFitted);
CHARVEIL_SIZES(BM_CopyWindowPixels);

}  // namespace
}  // namespace charveil

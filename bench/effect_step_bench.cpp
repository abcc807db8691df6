// One reveal step of each effect on a full screen: a 128 x 64 picture in
// 8 x 12 glyph cells on the 1024 x 768 back buffer, during the reveal (the
// mean step from reset to completion) and during the hold (a step once the
// picture is finished and, for RandomScatter, every cell shown). Beside them,
// drawing every cell of the screen, which is what each tick cost when every
// step redrew every shown cell, against a memcpy of the frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "art/effects.h"
#include "art/picture.h"
#include "art/reveal.h"
#include "screen_fixture.h"

namespace charveil::bench {
namespace {

// The back buffer, a font with half its strip inked, and a full-screen
// picture of mixed codes and colours.
class Screen {
 public:
  Screen() {
    screen_.Allocate(kFixedScreenWidth, kFixedScreenHeight, 0);
    loaded_ = LoadNoiseFont(font_);
    picture_.cells = new ArtCell[std::size_t{kColumns} * kRows];
    picture_.width = kColumns;
    picture_.height = kRows;
    std::uint32_t mix = 12345;
    for (std::int32_t i = 0; i < kColumns * kRows; ++i) {
      mix = mix * 1103515245u + 12345u;
      picture_.cells[i] = {static_cast<std::uint8_t>(mix >> 8), static_cast<std::uint8_t>(mix >> 16),
                           static_cast<std::uint8_t>(mix >> 24), static_cast<std::uint8_t>(mix >> 4), 0};
    }
    Reset();
  }

  bool loaded() const { return loaded_; }
  bool finished() const { return picture_.phaseOneDone == 1 && picture_.complete != 0; }
  bool allShown() const { return picture_.shownCount == kColumns * kRows; }

  void Reset() {
    ResetReveal(picture_, context_.random);
    context_.scatterTicks = 0;
  }

  void Step(std::int32_t effect) {
    charveil::Step(effect, picture_, screen_, font_, context_);
    benchmark::DoNotOptimize(screen_.store->pixels);
    benchmark::ClobberMemory();
  }

  void ShowAll() {
    for (std::int32_t r = 0; r < kRows; ++r) {
      for (std::int32_t c = 0; c < kColumns; ++c) MarkCell(picture_, r, c);
    }
  }

  void DrawAll() {
    DrawShownCells(picture_, screen_, font_);
    benchmark::DoNotOptimize(screen_.store->pixels);
    benchmark::ClobberMemory();
  }

 private:
  OBitmap screen_;
  OFnt font_;
  OImg picture_;
  RevealContext context_;
  bool loaded_ = false;
};

void BM_RevealStep(benchmark::State& state) {
  Screen screen;
  if (!screen.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  const auto effect = static_cast<std::int32_t>(state.range(0));
  using Clock = std::chrono::steady_clock;
  std::int64_t reveals = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    screen.Step(effect);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (screen.finished()) {
      screen.Reset();
      ++reveals;
    }
  }
  state.counters["steps_per_reveal"] =
      reveals > 0 ? static_cast<double>(state.iterations()) / static_cast<double>(reveals) : 0.0;
}
BENCHMARK(BM_RevealStep)->DenseRange(0, kEffectCount - 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HoldStep(benchmark::State& state) {
  Screen screen;
  if (!screen.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  const auto effect = static_cast<std::int32_t>(state.range(0));
  for (int tick = 0; tick < 1000 && !(screen.finished() && screen.allShown()); ++tick) screen.Step(effect);
  if (!screen.finished() || !screen.allShown()) {
    state.SkipWithError("the reveal did not finish");
    return;
  }
  for (auto _ : state) screen.Step(effect);
}
BENCHMARK(BM_HoldStep)->DenseRange(0, kEffectCount - 1)->Unit(benchmark::kNanosecond);

void BM_DrawShownCells(benchmark::State& state) {
  Screen screen;
  if (!screen.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  screen.ShowAll();
  AgainstMemcpy(state, [&] { screen.DrawAll(); });
}
BENCHMARK(BM_DrawShownCells)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace charveil::bench

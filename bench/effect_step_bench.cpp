// One reveal step on a full screen: a 128 x 64 picture with every cell shown,
// drawn in 8 x 12 glyph cells onto the 1024 x 768 back buffer, against a
// memcpy of the same frame.
#include <benchmark/benchmark.h>

#include "art/effects.h"
#include "art/picture.h"
#include "art/reveal.h"
#include "screen_fixture.h"

namespace charveil::bench {
namespace {

// The back buffer, a font with half its strip inked, and a full-screen
// picture of mixed codes and colours, every cell shown.
class ShownPicture {
 public:
  ShownPicture() {
    screen_.Allocate(kScreenWidth, kScreenHeight, 0);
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
    ResetReveal(picture_, context_.random);
    for (std::int32_t i = 0; i < kColumns * kRows; ++i) picture_.cells[i].state = 1;
  }

  bool loaded() const { return loaded_; }

  // A step as the first one after a reset, so that every effect marks.
  void Step(std::int32_t effect) {
    picture_.progress = 0;
    picture_.phaseOneDone = 0;
    picture_.complete = 0;
    picture_.scatterCount = 512;
    context_.scatterTicks = 0;
    charveil::Step(effect, picture_, screen_, font_, context_);
    benchmark::DoNotOptimize(screen_.store->pixels);
    benchmark::ClobberMemory();
  }

  void Draw() {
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

void BM_EffectStep(benchmark::State& state) {
  ShownPicture shown;
  if (!shown.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  const auto effect = static_cast<std::int32_t>(state.range(0));
  AgainstMemcpy(state, [&] { shown.Step(effect); });
}
BENCHMARK(BM_EffectStep)->DenseRange(0, kEffectCount - 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DrawShownCells(benchmark::State& state) {
  ShownPicture shown;
  if (!shown.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  AgainstMemcpy(state, [&] { shown.Draw(); });
}
BENCHMARK(BM_DrawShownCells)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace charveil::bench

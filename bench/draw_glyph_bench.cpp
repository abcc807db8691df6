// Painting a whole 1024 x 768 frame of 8 x 12 glyph cells, against copying
// the same 2,359,296 bytes with memcpy.
#include <benchmark/benchmark.h>

#include <vector>

#include "screen_fixture.h"

namespace charveil::bench {
namespace {

struct Cell {
  std::uint8_t code, red, green, blue;
};

// A black screen and one frame's worth of cells with mixed codes and colours.
class GlyphFrame {
 public:
  GlyphFrame() {
    screen_.Allocate(kFixedScreenWidth, kFixedScreenHeight, 0);
    loaded_ = LoadNoiseFont(font_);
    std::uint32_t state = 12345;
    for (std::int32_t i = 0; i < kColumns * kRows; ++i) {
      state = state * 1103515245u + 12345u;
      cells_.push_back({static_cast<std::uint8_t>(state >> 8), static_cast<std::uint8_t>(state >> 16),
                        static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 4)});
    }
  }
  bool loaded() const { return loaded_; }

  void Draw() {
    const Cell* cell = cells_.data();
    for (std::int32_t row = 0; row < kRows; ++row) {
      for (std::int32_t column = 0; column < kColumns; ++column, ++cell) {
        font_.DrawGlyph(screen_, column * kGlyphWidth, row * kGlyphHeight, cell->code, cell->red, cell->green,
                        cell->blue);
      }
    }
    benchmark::DoNotOptimize(screen_.store->pixels);
  }

 private:
  OFnt font_;
  OBitmap screen_;
  std::vector<Cell> cells_;
  bool loaded_ = false;
};

void BM_DrawGlyphFrame(benchmark::State& state) {
  GlyphFrame frame;
  if (!frame.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  AgainstMemcpy(state, [&] { frame.Draw(); });
}
BENCHMARK(BM_DrawGlyphFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace charveil::bench

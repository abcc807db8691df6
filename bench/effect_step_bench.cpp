// One reveal step on a full screen: a 128 x 64 picture with every cell shown,
// drawn in 8 x 12 glyph cells onto the 1024 x 768 back buffer, against a
// memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "art/effects.h"
#include "art/font.h"
#include "art/picture.h"
#include "art/reveal.h"

namespace charveil {
namespace {

constexpr std::int32_t kScreenWidth = 1024;
constexpr std::int32_t kScreenHeight = 768;
constexpr std::uint8_t kGlyphWidth = 8;
constexpr std::uint8_t kGlyphHeight = 12;
constexpr std::int32_t kColumns = kScreenWidth / kGlyphWidth;
constexpr std::int32_t kRows = kScreenHeight / kGlyphHeight;
constexpr std::size_t kFrameBytes = std::size_t{3} * kScreenWidth * kScreenHeight;

// The back buffer, a font with half its strip inked, and a full-screen
// picture of mixed codes and colours, every cell shown.
class ShownPicture {
 public:
  ShownPicture() : copyFrom_(kFrameBytes, 0x5A), copyTo_(kFrameBytes, 0) {
    screen_.Allocate(kScreenWidth, kScreenHeight, 0);
    loaded_ = LoadFont();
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

  void CopyFrame() {
    std::memcpy(copyTo_.data(), copyFrom_.data(), kFrameBytes);
    benchmark::DoNotOptimize(copyTo_.data());
    benchmark::ClobberMemory();
  }

 private:
  bool LoadFont() {
    const std::int32_t width = 16 * kGlyphWidth;
    const std::int32_t height = 16 * kGlyphHeight;
    std::vector<char> bytes = {static_cast<char>(0xAA), 0, static_cast<char>(kGlyphWidth),
                               static_cast<char>(kGlyphHeight)};
    for (const std::int32_t value : {width, height}) {
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    std::uint32_t mix = 777;
    for (std::int32_t i = 0; i < width * height; ++i) {
      mix = mix * 1664525u + 1013904223u;
      const char ink = (mix >> 28) & 1 ? static_cast<char>(0xFF) : 0;
      bytes.insert(bytes.end(), {ink, ink, ink});
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("charveil-step-bench-" + std::to_string(::getpid()) + ".fnt");
    {
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const bool loaded = font_.LoadFont(path.string().c_str());
    std::filesystem::remove(path);
    return loaded;
  }

  OBitmap screen_;
  OFnt font_;
  OImg picture_;
  RevealContext context_;
  std::vector<std::uint8_t> copyFrom_, copyTo_;
  bool loaded_ = false;
};

// Times `work` alone (manual time) while copying the frame between
// iterations, and reports the two per-iteration times and their ratio.
template <typename Work>
void AgainstMemcpy(benchmark::State& state, ShownPicture& shown, Work work) {
  if (!shown.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration worked{};
  Clock::duration copied{};
  for (auto _ : state) {
    const auto start = Clock::now();
    work();
    const auto middle = Clock::now();
    shown.CopyFrame();
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    worked += middle - start;
    copied += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["memcpy_us"] = std::chrono::duration<double, std::micro>(copied).count() / iterations;
  state.counters["x_memcpy"] = copied.count() > 0 ? static_cast<double>(worked.count()) / copied.count() : 0.0;
}

void BM_EffectStep(benchmark::State& state) {
  ShownPicture shown;
  const auto effect = static_cast<std::int32_t>(state.range(0));
  AgainstMemcpy(state, shown, [&] { shown.Step(effect); });
}
BENCHMARK(BM_EffectStep)->DenseRange(0, kEffectCount - 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DrawShownCells(benchmark::State& state) {
  ShownPicture shown;
  AgainstMemcpy(state, shown, [&] { shown.Draw(); });
}
BENCHMARK(BM_DrawShownCells)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace charveil

// Painting a whole 1024 x 768 frame of 8 x 12 glyph cells, against copying
// the same 2,359,296 bytes with memcpy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "art/font.h"

namespace charveil {
namespace {

constexpr std::int32_t kScreenWidth = 1024;
constexpr std::int32_t kScreenHeight = 768;
constexpr std::uint8_t kGlyphWidth = 8;
constexpr std::uint8_t kGlyphHeight = 12;
constexpr std::int32_t kColumns = kScreenWidth / kGlyphWidth;
constexpr std::int32_t kRows = kScreenHeight / kGlyphHeight;

struct Cell {
  std::uint8_t code, red, green, blue;
};

// A loaded font with a synthetic strip, a black screen and one frame's worth
// of cells with mixed codes and colours.
class GlyphFrame {
 public:
  GlyphFrame() {
    screen_.Allocate(kScreenWidth, kScreenHeight, 0);
    WriteFont();
    std::uint32_t state = 12345;
    for (std::int32_t i = 0; i < kColumns * kRows; ++i) {
      state = state * 1103515245u + 12345u;
      cells_.push_back({static_cast<std::uint8_t>(state >> 8), static_cast<std::uint8_t>(state >> 16),
                        static_cast<std::uint8_t>(state >> 24), static_cast<std::uint8_t>(state >> 4)});
    }
  }
  bool loaded() const { return loaded_; }
  OBitmap& screen() { return screen_; }

  void Draw() {
    const Cell* cell = cells_.data();
    for (std::int32_t row = 0; row < kRows; ++row) {
      for (std::int32_t column = 0; column < kColumns; ++column, ++cell) {
        font_.DrawGlyph(screen_, column * kGlyphWidth, row * kGlyphHeight, cell->code, cell->red, cell->green,
                        cell->blue);
      }
    }
  }

 private:
  // Glyph strip 128 x 192 with a pseudo-random half of its pixels inked.
  void WriteFont() {
    const std::int32_t width = 16 * kGlyphWidth;
    const std::int32_t height = 16 * kGlyphHeight;
    std::vector<char> bytes = {static_cast<char>(0xAA), 0, static_cast<char>(kGlyphWidth),
                               static_cast<char>(kGlyphHeight)};
    for (const std::int32_t value : {width, height}) {
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    std::uint32_t state = 777;
    for (std::int32_t i = 0; i < width * height; ++i) {
      state = state * 1664525u + 1013904223u;
      const char ink = (state >> 28) & 1 ? static_cast<char>(0xFF) : 0;
      bytes.insert(bytes.end(), {ink, ink, ink});
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("charveil-bench-" + std::to_string(::getpid()) + ".fnt");
    {
      std::ofstream out(path, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    loaded_ = font_.LoadFont(path.string().c_str());
    std::filesystem::remove(path);
  }

  OFnt font_;
  OBitmap screen_;
  std::vector<Cell> cells_;
  bool loaded_ = false;
};

// The same number of bytes the frame's pixels take.
class FrameCopy {
 public:
  FrameCopy() : from_(kBytes, 0x5A), to_(kBytes, 0) {}
  void Copy() { std::memcpy(to_.data(), from_.data(), kBytes); }
  const std::uint8_t* data() const { return to_.data(); }
  static constexpr std::size_t kBytes = std::size_t{3} * kScreenWidth * kScreenHeight;

 private:
  std::vector<std::uint8_t> from_, to_;
};

void BM_DrawGlyphFrame(benchmark::State& state) {
  GlyphFrame frame;
  if (!frame.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  for (auto _ : state) {
    frame.Draw();
    benchmark::DoNotOptimize(frame.screen().store->pixels);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FrameCopy::kBytes);
}
BENCHMARK(BM_DrawGlyphFrame)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
  FrameCopy copy;
  for (auto _ : state) {
    copy.Copy();
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FrameCopy::kBytes);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

// Both in one run, alternating, so that the ratio compares like with like.
void BM_DrawGlyphFrameOverMemcpy(benchmark::State& state) {
  GlyphFrame frame;
  FrameCopy copy;
  if (!frame.loaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration glyphs{};
  Clock::duration copies{};
  for (auto _ : state) {
    const auto start = Clock::now();
    frame.Draw();
    benchmark::DoNotOptimize(frame.screen().store->pixels);
    benchmark::ClobberMemory();
    const auto middle = Clock::now();
    copy.Copy();
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto end = Clock::now();
    glyphs += middle - start;
    copies += end - middle;
  }
  state.counters["glyph_us"] = std::chrono::duration<double, std::micro>(glyphs).count() / state.iterations();
  state.counters["memcpy_us"] = std::chrono::duration<double, std::micro>(copies).count() / state.iterations();
  state.counters["ratio"] = copies.count() > 0 ? static_cast<double>(glyphs.count()) / copies.count() : 0.0;
}
BENCHMARK(BM_DrawGlyphFrameOverMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace charveil

// The converter on a full-screen job: a 1024 x 768 image to 128 x 64 cells
// of 8 x 12 glyphs, choosing among the 95 printable codes, by each method,
// with and without writing the picture file's JPEG colour plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/screen_layout.h"
#include "convert/converter.h"
#include "convert/distance_converter.h"
#include "common/picture_file.h"

namespace charveil::tools {
namespace {

constexpr std::int32_t kGlyphWidth = 8;
constexpr std::int32_t kGlyphHeight = 12;

// Glyphs with pseudo-random ink of about a third of their pixels, and an
// image of smooth gradients with fine noise, both from a fixed seed.
struct ConvertJob {
  ConvertJob() {
    std::uint32_t state = 12345;
    auto next = [&state] {
      state = state * 1103515245u + 12345u;
      return state >> 16;
    };
    ink.width = kGlyphWidth;
    ink.height = kGlyphHeight;
    ink.masks.resize(256 * kGlyphWidth * kGlyphHeight);
    for (std::size_t i = 0; i < ink.masks.size(); ++i) {
      const bool printable = i / (kGlyphWidth * kGlyphHeight) > 32 && i / (kGlyphWidth * kGlyphHeight) < 127;
      ink.masks[i] = printable && next() % 3 == 0 ? 1 : 0;
    }
    image.width = kFixedScreenWidth;
    image.height = kFixedScreenHeight;
    image.rgba.resize(static_cast<std::size_t>(kFixedScreenWidth) * kFixedScreenHeight * 4);
    for (std::int32_t y = 0; y < kFixedScreenHeight; ++y) {
      for (std::int32_t x = 0; x < kFixedScreenWidth; ++x) {
        std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * kFixedScreenWidth + x) * 4];
        p[0] = static_cast<std::uint8_t>(x / 4 + next() % 16);
        p[1] = static_cast<std::uint8_t>(y / 3 + next() % 16);
        p[2] = static_cast<std::uint8_t>((x + y) / 8 + next() % 16);
        p[3] = 255;
      }
    }
    for (std::int32_t code = 32; code <= 126; ++code) codes.push_back(static_cast<std::uint8_t>(code));
  }

  GlyphInk ink;
  RgbaImage image;
  std::vector<std::uint8_t> codes;
};

using Method = PictureContent (*)(const RgbaImage&, const GlyphInk&, GridSize, const std::vector<std::uint8_t>&);

PictureContent ByDistance(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                          const std::vector<std::uint8_t>& codes) {
  return ConvertByDistance(image, ink, grid, codes);
}

void BM_ConvertFullScreen(benchmark::State& state, Method method) {
  const ConvertJob job;
  for (auto _ : state) {
    PictureContent picture = method(job.image, job.ink, {128, 64}, job.codes);
    benchmark::DoNotOptimize(picture.glyphs.data());
  }
}
BENCHMARK_CAPTURE(BM_ConvertFullScreen, pixel, ConvertByPixels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFullScreen, distance, ByDistance)->Unit(benchmark::kMillisecond);

void BM_ConvertFullScreenToFile(benchmark::State& state, Method method) {
  const ConvertJob job;
  for (auto _ : state) {
    std::string error;
    const PictureContent picture = method(job.image, job.ink, {128, 64}, job.codes);
    const std::vector<std::uint8_t> bytes = BuildPictureFile(picture, 90, &error);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK_CAPTURE(BM_ConvertFullScreenToFile, pixel, ConvertByPixels)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertFullScreenToFile, distance, ByDistance)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace charveil::tools

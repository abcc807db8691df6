// The row-fed area resampler against area means computed directly in double
// precision: shrinking, growing, uneven ratios, tall spans and a part of
// the source.
#include "convert/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace charveil {
namespace {

// A source of varied colours and opacities.
RgbaImage Varied(std::int32_t width, std::int32_t height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                                           static_cast<std::uint8_t>((x * x + 3 * y) % 256),
                                           static_cast<std::uint8_t>((y * y * 5 + x) % 256),
                                           static_cast<std::uint8_t>(x % 3 == 0 ? 255 : (x + y) * 29 % 256)});
    }
  }
  return image;
}

// The weight of source position s of `from` in output i of `to`, as the
// footprints overlap (growing: a source pixel's width centred on the output).
double Weight(std::int32_t from, std::int32_t to, std::int32_t i, std::int32_t s) {
  const double scale = static_cast<double>(from) / to;
  double left = i * scale;
  double right = (i + 1) * scale;
  if (scale < 1.0) {
    left = (i + 0.5) * scale - 0.5;
    right = left + 1.0;
  }
  left = std::max(left, 0.0);
  right = std::min(right, static_cast<double>(from));
  return std::max(0.0, std::min(right, s + 1.0) - std::max(left, static_cast<double>(s))) / (right - left);
}

TEST(RowResampler, AveragesTheAreaEachOutputPixelCovers) {
  struct Case {
    std::int32_t sourceWidth, sourceHeight;
    PixelRect part;
    std::int32_t width, height;
  };
  const std::vector<Case> cases = {
      {8, 6, {0, 0, 8, 6}, 4, 3},      // halves
      {13, 11, {0, 0, 13, 11}, 5, 3},  // uneven ratios
      {3, 2, {0, 0, 3, 2}, 7, 9},      // growing, rows shared by many outputs
      {40, 3, {0, 0, 40, 3}, 40, 3},   // the same size
      {9, 200, {0, 0, 9, 200}, 2, 3},  // one output row spans 67 source rows
      {10, 9, {3, 2, 5, 6}, 4, 4},     // a part of the source
      {7, 7, {6, 6, 1, 1}, 1, 1},      // its last pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const RgbaImage source = Varied(c.sourceWidth, c.sourceHeight);
    RowResampler resampler(c.part, c.width, c.height);
    for (std::int32_t y = 0; y < source.height; ++y) {
      EXPECT_EQ(resampler.Done(), y >= c.part.y + c.part.height);
      resampler.AddRow(source.At(0, y));
    }
    ASSERT_TRUE(resampler.Done());
    const std::vector<std::uint8_t>& rgb = resampler.Rgb();
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          double sum = 0;
          for (std::int32_t sy = 0; sy < c.part.height; ++sy) {
            for (std::int32_t sx = 0; sx < c.part.width; ++sx) {
              const std::uint8_t* p = source.At(c.part.x + sx, c.part.y + sy);
              sum += Weight(c.part.width, c.width, x, sx) * Weight(c.part.height, c.height, y, sy) * p[channel] *
                     p[3] / 255.0;
            }
          }
          const int got = rgb[(static_cast<std::size_t>(y) * c.width + x) * 3 + channel];
          ASSERT_LE(std::abs(got - std::lround(sum)), 1) << "pixel " << x << "," << y << " channel " << channel;
        }
      }
    }
  }
}

// Resampled in runs of output rows on threads, an image is what the rows
// fed one by one make, byte for byte: shrinking, growing (source rows shared
// by runs) and more threads than output rows.
TEST(RowResampler, TheThreadsOfAWholeResampleChangeNothing) {
  struct Case {
    std::int32_t sourceWidth, sourceHeight, width, height;
  };
  const std::vector<Case> cases = {{131, 97, 40, 29}, {13, 11, 37, 53}, {9, 200, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const RgbaImage source = Varied(c.sourceWidth, c.sourceHeight);
    RowResampler streamed({0, 0, c.sourceWidth, c.sourceHeight}, c.width, c.height);
    for (std::int32_t y = 0; y < source.height; ++y) streamed.AddRow(source.At(0, y));
    const std::vector<std::uint8_t>& expected = streamed.Rgb();
    for (std::int32_t threads : {1, 2, 3, 7, 16}) {
      SCOPED_TRACE(threads);
      const UnsetVector<std::uint8_t> rgb = ResampleRgb(source, c.width, c.height, threads);
      EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), expected.begin(), expected.end()));
    }
  }
}

// The rows as a turned photo's decoder gives them: RGB without alpha, and
// read backwards from a mirrored copy, give what the opaque RGBA rows give.
TEST(RowResampler, TheRowsLayoutLeavesTheResultAlone) {
  RgbaImage source = Varied(23, 17);
  for (std::size_t i = 3; i < source.rgba.size(); i += 4) source.rgba[i] = 255;
  std::vector<std::uint8_t> rgb;
  std::vector<std::uint8_t> mirrored;
  for (std::int32_t y = 0; y < source.height; ++y) {
    for (std::int32_t x = 0; x < source.width; ++x) {
      rgb.insert(rgb.end(), source.At(x, y), source.At(x, y) + 3);
      const std::uint8_t* back = source.At(source.width - 1 - x, y);
      mirrored.insert(mirrored.end(), back, back + 3);
    }
  }
  const PixelRect part{2, 1, 19, 15};
  RowResampler asRgba(part, 7, 5);
  RowResampler asRgb(part, 7, 5);
  RowResampler backwards(part, 7, 5);
  for (std::int32_t y = 0; y < source.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * source.width * 3;
    asRgba.AddRow(source.At(0, y));
    asRgb.AddRow(&rgb[row], 3, false);
    backwards.AddRow(&mirrored[row + (source.width - 1) * 3], -3, false);
  }
  EXPECT_EQ(asRgb.Rgb(), asRgba.Rgb());
  EXPECT_EQ(backwards.Rgb(), asRgba.Rgb());
}

}  // namespace
}  // namespace charveil

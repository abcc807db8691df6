// The distance conversion: its sweeps only ever lower the objective (tone
// and structure terms alike), the field it keeps up to date stays the field
// of its cells, and what it makes of flat areas, dark cells and bright ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/distance_converter.h"
#include "support/fixtures.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// 5 x 7 glyphs: the blank, a full block and eight of scattered ink from a
// fixed seed, so stencils are irregular and overlap their neighbours.
GlyphInk ScatteredInk() {
  GlyphInk ink;
  ink.width = 5;
  ink.height = 7;
  ink.masks.assign(256 * 35, 0);
  std::uint32_t state = 7;
  for (std::int32_t code = 'a'; code < 'a' + 8; ++code) {
    for (std::int32_t i = 0; i < 35; ++i) {
      state = state * 1103515245u + 12345u;
      ink.masks[code * 35 + i] = (state >> 16) % 8 < static_cast<std::uint32_t>(code - 'a' + 1) ? 1 : 0;
    }
  }
  std::fill_n(ink.masks.begin() + '#' * 35, 35, 1);
  return ink;
}

// Smooth gradients, a bright disc and pixel noise.
RgbaImage Scene(std::int32_t width, std::int32_t height) {
  RgbaImage image = SolidImage(width, height, 0, 0, 0);
  std::uint32_t state = 99;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const std::int32_t noise = static_cast<std::int32_t>((state >> 16) % 40);
      const bool disc = (x - width / 3) * (x - width / 3) + (y - height / 2) * (y - height / 2) < width * width / 16;
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(disc ? 250 : 200 * x / width + noise);
      p[1] = static_cast<std::uint8_t>(disc ? 240 : 150 * y / height + noise);
      p[2] = static_cast<std::uint8_t>(disc ? 200 : 60 + noise);
    }
  }
  return image;
}

std::vector<std::uint8_t> Codes(const std::string& characters) {
  std::vector<std::uint8_t> codes(characters.begin(), characters.end());
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The structure weight as given, not scaled by the test font's ink coverage.
DistanceParameters Weighted(double structureWeight, double structureSigma = 0.7,
                                   std::int32_t structureRadius = 2) {
  DistanceParameters parameters;
  parameters.structureWeight = structureWeight;
  parameters.inkExponent = 0;
  parameters.structureSigma = structureSigma;
  parameters.structureRadius = structureRadius;
  return parameters;
}

TEST(DistanceFit, SweepsNeverRaiseTheObjectiveAndKeepTheFieldExact) {
  struct Case {
    const char* name;
    RgbaImage image;
    GridSize grid;
    std::string glyphs;
    DistanceParameters parameters;
  };
  const std::vector<Case> cases = {
      {"scene, every glyph", Scene(60, 56), {12, 8}, " #abcdefgh", {}},
      // Cells narrower than the stencil's reach: every window is cut by the edges.
      {"edges everywhere", Scene(30, 14), {3, 2}, " abcdefgh", {}},
      {"no full block", Scene(40, 42), {8, 6}, " aceg", {}},
      {"one column", Scene(10, 70), {1, 10}, " #ah", {}},
      {"tone alone", Scene(60, 56), {12, 8}, " #abcdefgh", Weighted(0)},
      {"structure outweighs tone", Scene(60, 56), {12, 8}, " #abcdefgh", Weighted(8)},
      // The structure blur reaching further than the eye's sets the stencil's size.
      {"structure reaches further", Scene(40, 42), {8, 6}, " abcdefgh", Weighted(1, 2.5, 7)},
  };
  const GlyphInk ink = ScatteredInk();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DistanceFit fit(c.image, ink, c.grid, Codes(c.glyphs), c.parameters);
    const double start = fit.Objective();
    double before = start;
    for (int sweep = 0; sweep < 4; ++sweep) {
      SCOPED_TRACE("sweep " + std::to_string(sweep));
      fit.Sweep();
      const double after = fit.Objective();
      EXPECT_LE(after, before * (1 + 1e-6));
      before = after;

      const std::vector<RgbLanes> fresh = fit.FieldFromScratch();
      const std::vector<RgbLanes>& kept = fit.Field();
      ASSERT_EQ(kept.size(), fresh.size());
      float worst = 0;
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(kept[i][c] - fresh[i][c]));
      }
      EXPECT_LT(worst, 1e-5f);
    }
    // The start is a guess; the sweeps must improve on it.
    EXPECT_LT(before, start);
  }
}

TEST(DistanceFit, FlatAreasKeepOneGlyph) {
  // 8 x 12 glyphs of 48 ink pixels each: a checkerboard 'c', which the blur
  // turns into an even tone, and the top half '^', whose halves stay apart.
  // On mid grey with a little noise the pixel rule picks either from each
  // cell's noise.
  GlyphInk ink;
  ink.width = 8;
  ink.height = 12;
  ink.masks.assign(256 * 96, 0);
  for (std::int32_t i = 0; i < 96; ++i) {
    ink.masks['c' * 96 + i] = (i / 8 + i % 8) % 2 == 0 ? 1 : 0;
    ink.masks['^' * 96 + i] = i < 48 ? 1 : 0;
  }
  RgbaImage image = SolidImage(96, 96, 0, 0, 0);
  std::uint32_t state = 3;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    state = state * 1103515245u + 12345u;
    const auto v = static_cast<std::uint8_t>(100 + (state >> 16) % 9);
    image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = v;
  }
  const std::vector<std::uint8_t> codes = Codes(" ^c");
  const PictureContent pixel = ConvertByPixels(image, ink, {12, 8}, codes);
  ASSERT_GT(std::set<std::uint8_t>(pixel.glyphs.begin(), pixel.glyphs.end()).size(), 1u) << "the fixture is too calm";

  const PictureContent distance = ConvertByDistance(image, ink, {12, 8}, codes);
  EXPECT_EQ(std::set<std::uint8_t>(distance.glyphs.begin(), distance.glyphs.end()), std::set<std::uint8_t>{'c'});
}

using DistanceWithTinyFont = TinyFontTest;

TEST_F(DistanceWithTinyFont, FlatColoursComeOutInSrgb) {
  struct Case {
    const char* name;
    std::uint8_t rgb[3];
    std::string glyphs;
    std::uint8_t glyph;
    std::uint8_t expected[3];
    DistanceParameters parameters;
  };
  const std::vector<Case> cases = {
      {"black is blank, coloured 0", {0, 0, 0}, " #^_", ' ', {0, 0, 0}, {}},
      {"dark tones are kept", {100, 60, 30}, " #^_", '#', {100, 60, 30}, {}},
      // White is linear 1, squeezed to 0.20 + 0.76 (1 - e^(-0.80 / 0.76)) =
      // 0.695 under the full block's reach of 0.96: sRGB 217. The tone term
      // alone, since up close the drawing is held to the image itself.
      {"highlights are squeezed", {255, 255, 255}, " #", '#', {217, 217, 217}, Weighted(0)},
      // Hue kept: every channel scaled by the same factor (255 -> 217).
      {"bright colours keep their hue", {255, 0, 0}, " #", '#', {217, 0, 0}, Weighted(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage image = SolidImage(16, 12, c.rgb[0], c.rgb[1], c.rgb[2]);
    const PictureContent picture = ConvertByDistance(image, ink_, {4, 3}, Codes(c.glyphs), c.parameters);
    for (std::size_t cell = 0; cell < picture.glyphs.size(); ++cell) {
      SCOPED_TRACE(cell);
      EXPECT_EQ(picture.glyphs[cell], c.glyph);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(picture.colors[cell * 3 + channel], c.expected[channel], 1);
      }
    }
  }
}

TEST_F(DistanceWithTinyFont, StructureLiftsHighlightsTowardTheImage) {
  // Far from the edges both terms see flat colours, the squeezed 0.695 and
  // the image's 1: the best full block is (0.695 + w) / (1 + w), 0.848 for
  // w = 1, sRGB 237, once the colours have settled: the first sweeps
  // overshoot, every cell making up for its neighbours' start.
  DistanceFit fit(SolidImage(64, 64, 255, 255, 255), ink_, {16, 16}, Codes(" #"), Weighted(1));
  for (int sweep = 0; sweep < 100; ++sweep) fit.Sweep();
  const PictureContent picture = fit.Picture();
  const std::size_t centre = 8 * 16 + 8;
  EXPECT_EQ(picture.glyphs[centre], '#');
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(picture.colors[centre * 3 + channel], 237, 1);
}

TEST_F(DistanceWithTinyFont, DarkCellsGoBlankAndBlack) {
  // The left half black, the right half a dim grey a blank cannot show.
  RgbaImage image = SolidImage(16, 8, 0, 0, 0);
  FillRect(image, 8, 0, 8, 8, 90, 90, 90);
  const PictureContent picture = ConvertByDistance(image, ink_, {4, 2}, Codes(" #^_"));
  for (std::int32_t row = 0; row < 2; ++row) {
    for (std::int32_t column = 0; column < 4; ++column) {
      SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
      const std::size_t cell = static_cast<std::size_t>(row) * 4 + column;
      if (column < 2) {
        EXPECT_EQ(picture.glyphs[cell], ' ');
        EXPECT_EQ(picture.colors[cell * 3] | picture.colors[cell * 3 + 1] | picture.colors[cell * 3 + 2], 0);
      } else {
        EXPECT_NE(picture.glyphs[cell], ' ');
      }
    }
  }
}

}  // namespace
}  // namespace charveil::testing

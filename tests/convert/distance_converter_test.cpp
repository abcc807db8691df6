// The distance conversion: its sweeps only ever lower the frozen objective
// (tone and contrast-structure terms alike), the fields it keeps up to date
// stay the fields of its cells, it stops only once settled, and what it
// makes of flat areas, dark cells and bright ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/distance_converter.h"
#include "support/fixtures.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// Glyphs of width x height: the blank, a full block and eight of scattered
// ink from a fixed seed, so stencils are irregular and overlap their
// neighbours.
GlyphInk ScatteredInk(std::int32_t width, std::int32_t height) {
  GlyphInk ink;
  ink.width = width;
  ink.height = height;
  const std::int32_t size = width * height;
  ink.masks.assign(static_cast<std::size_t>(256) * size, 0);
  std::uint32_t state = 7;
  for (std::int32_t code = 'a'; code < 'a' + 8; ++code) {
    for (std::int32_t i = 0; i < size; ++i) {
      state = state * 1103515245u + 12345u;
      ink.masks[code * size + i] = (state >> 16) % 8 < static_cast<std::uint32_t>(code - 'a' + 1) ? 1 : 0;
    }
  }
  std::fill_n(ink.masks.begin() + '#' * size, size, 1);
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

DistanceParameters ToneOnly() {
  DistanceParameters parameters;
  parameters.scales.clear();
  return parameters;
}

DistanceParameters Levels(std::int32_t levels, DistanceParameters parameters = {}) {
  parameters.levels = levels;
  return parameters;
}

float Worst(const std::vector<float>& kept, const std::vector<float>& fresh) {
  float worst = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i) worst = std::max(worst, std::abs(kept[i] - fresh[i]));
  return worst;
}

TEST(DistanceFit, SweepsNeverRaiseTheObjectiveAndKeepTheFieldsExact) {
  struct Case {
    const char* name;
    RgbaImage image;
    GridSize grid;
    GlyphInk ink;
    std::string glyphs;
    DistanceParameters parameters;
    bool startImproves = true;
  };
  DistanceParameters structureOnly;
  structureOnly.toneWeight = 0;
  DistanceParameters allScales;
  allScales.scales = {{1, 0.0448}, {2, 0.2856}, {4, 0.3001}};
  const std::vector<Case> cases = {
      {"scene, every glyph", Scene(96, 96), {12, 8}, ScatteredInk(8, 12), " #abcdefgh", {}},
      // Cells narrower than the window's reach: every window is cut by the edges.
      {"edges everywhere", Scene(30, 14), {3, 2}, ScatteredInk(8, 12), " abcdefgh", {}},
      {"no full block", Scene(64, 72), {8, 6}, ScatteredInk(8, 12), " aceg", {}},
      // Too narrow for any window: the start is nearly the best already.
      {"one column", Scene(10, 120), {1, 10}, ScatteredInk(8, 12), " #ah", {}, false},
      {"tone alone", Scene(96, 96), {12, 8}, ScatteredInk(8, 12), " #abcdefgh", ToneOnly()},
      {"contrast-structure alone", Scene(96, 96), {12, 8}, ScatteredInk(8, 12), " #abcdefgh", structureOnly},
      {"single pixels too", Scene(96, 96), {12, 8}, ScatteredInk(8, 12), " #abcdefgh", allScales},
      {"fine steps", Scene(96, 96), {12, 8}, ScatteredInk(8, 12), " #abcdefgh", Levels(256)},
      // No block but 1 tiles 5 x 7 cells: every scale straddles them.
      {"odd glyphs", Scene(60, 56), {12, 8}, ScatteredInk(5, 7), " #abcdefgh", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DistanceFit fit(c.image, c.ink, c.grid, Codes(c.glyphs), c.parameters);
    const double start = fit.Objective();
    for (int sweep = 0; sweep < 4; ++sweep) {
      SCOPED_TRACE("sweep " + std::to_string(sweep));
      if (sweep > 0) fit.Freeze();
      const double before = fit.Objective();
      fit.Sweep();
      const double after = fit.Objective();
      EXPECT_LE(after, before + 1e-6 * std::abs(before));
      if (sweep == 0 && c.startImproves) {
        // The start is a guess; the first sweep must improve on it.
        EXPECT_LT(after, start);
      }

      const UnsetVector<RgbLanes> fresh = fit.FieldFromScratch();
      const UnsetVector<RgbLanes>& kept = fit.Field();
      ASSERT_EQ(kept.size(), fresh.size());
      float worst = 0;
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        for (int channel = 0; channel < 4; ++channel) {
          worst = std::max(worst, std::abs(kept[i][channel] - fresh[i][channel]));
        }
      }
      EXPECT_LT(worst, 1e-5f);
      const std::vector<std::vector<float>> structure = fit.Structure().FieldFromScratch(fit.Luma());
      ASSERT_EQ(structure.size(), fit.Structure().Field().size());
      for (std::size_t s = 0; s < structure.size(); ++s) {
        float largest = 0;
        for (float v : structure[s]) largest = std::max(largest, std::abs(v));
        EXPECT_LE(Worst(fit.Structure().Field()[s], structure[s]), 1e-4f * largest) << "scale " << s;
      }
    }
  }
}

TEST(DistanceFit, ThreadsDoNotChangeThePicture) {
  const GlyphInk ink = ScatteredInk(8, 12);
  const RgbaImage image = Scene(320, 576);
  const GridSize grid{40, 48};
  // With the usual scales: twelve bands of four rows (48 pixels), six
  // swept side by side, each keeping aside its changes to the three
  // coarser scales. With bands as tall as the coarsest scale's reach
  // (180 pixels): four bands, the changes to scale 8 made in place. With
  // the two finest scales alone a change reaches 44 pixels: twelve bands
  // again, 40 columns where a row may follow the one above 14 behind, so
  // that rows of a band are swept side by side too.
  DistanceParameters tall;
  tall.bandHeight = 180;
  DistanceParameters fine;
  fine.scales = {fine.scales[0], fine.scales[1]};
  const std::pair<const char*, DistanceParameters> cases[] = {{"usual", {}}, {"tall bands", tall}, {"fine", fine}};
  for (const auto& [name, parameters] : cases) {
    SCOPED_TRACE(name);
    const PictureContent alone = ConvertByDistance(image, ink, grid, Codes(" #abcdefgh"), parameters, 1);
    for (std::int32_t threads : {2, 3, 16}) {
      SCOPED_TRACE(threads);
      const PictureContent shared = ConvertByDistance(image, ink, grid, Codes(" #abcdefgh"), parameters, threads);
      EXPECT_EQ(shared.glyphs, alone.glyphs);
      EXPECT_EQ(shared.colors, alone.colors);
    }
  }
  // Swept on threads, the objective still never rises and the fields kept
  // stay the fields of the cells.
  DistanceFit fit(image, ink, grid, Codes(" #abcdefgh"));
  for (int sweep = 0; sweep < 2; ++sweep) {
    SCOPED_TRACE("sweep " + std::to_string(sweep));
    if (sweep > 0) fit.Freeze(4);
    const double before = fit.Objective();
    fit.Sweep(4);
    EXPECT_LE(fit.Objective(), before + 1e-6 * std::abs(before));
    const std::vector<std::vector<float>> structure = fit.Structure().FieldFromScratch(fit.Luma());
    for (std::size_t s = 0; s < structure.size(); ++s) {
      float largest = 0;
      for (float v : structure[s]) largest = std::max(largest, std::abs(v));
      EXPECT_LE(Worst(fit.Structure().Field()[s], structure[s]), 1e-4f * largest) << "scale " << s;
    }
  }
}

TEST(DistanceFit, StopsOnlyOnceSettled) {
  // Flat white, full blocks: every cell's colour makes up for its
  // neighbours' until they all agree, with no glyph changing meanwhile.
  GlyphInk ink = ScatteredInk(8, 12);
  const RgbaImage image = SolidImage(128, 96, 255, 255, 255);
  DistanceParameters parameters = Levels(256);
  parameters.maxSweeps = 300;
  const PictureContent converted = ConvertByDistance(image, ink, {16, 8}, Codes(" #"), parameters);
  DistanceFit fit(image, ink, {16, 8}, Codes(" #"), parameters);
  for (int sweep = 0; sweep < 300; ++sweep) {
    fit.Sweep();
    fit.Freeze();
  }
  const PictureContent settled = fit.Picture();
  EXPECT_EQ(converted.glyphs, settled.glyphs);
  EXPECT_EQ(converted.colors, settled.colors);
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
  };
  const std::vector<Case> cases = {
      {"black is blank, coloured 0", {0, 0, 0}, " #^_", ' ', {0, 0, 0}},
      // Linear v goes to r (1 - e^(-v / r)) under the full block's reach r
      // of 0.96: dark tones nearly as they are (sRGB 100 is linear 0.127,
      // squeezed to 0.119: sRGB 97), the others by the same factor.
      {"dark tones are nearly kept", {100, 60, 30}, " #^_", '#', {97, 58, 29}},
      // White is linear 1, squeezed to 0.96 (1 - e^(-1 / 0.96)) = 0.621: sRGB 207.
      {"highlights are squeezed", {255, 255, 255}, " #", '#', {207, 207, 207}},
      // Hue kept: every channel scaled by the same factor (255 -> 207).
      {"bright colours keep their hue", {255, 0, 0}, " #", '#', {207, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage image = SolidImage(16, 12, c.rgb[0], c.rgb[1], c.rgb[2]);
    const PictureContent picture = ConvertByDistance(image, ink_, {4, 3}, Codes(c.glyphs), Levels(256));
    for (std::size_t cell = 0; cell < picture.glyphs.size(); ++cell) {
      SCOPED_TRACE(cell);
      EXPECT_EQ(picture.glyphs[cell], c.glyph);
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(picture.colors[cell * 3 + channel], c.expected[channel], 1);
      }
    }
  }
}

TEST_F(DistanceWithTinyFont, DarkCellsGoBlankAndBlack) {
  // The left half black, the right half a dim grey a blank cannot show.
  RgbaImage image = SolidImage(48, 8, 0, 0, 0);
  FillRect(image, 24, 0, 24, 8, 90, 90, 90);
  const PictureContent picture = ConvertByDistance(image, ink_, {12, 2}, Codes(" #^_"));
  for (std::int32_t row = 0; row < 2; ++row) {
    for (std::int32_t column = 0; column < 12; ++column) {
      SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
      const std::size_t cell = static_cast<std::size_t>(row) * 12 + column;
      const std::uint8_t* colour = &picture.colors[cell * 3];
      if (column < 3) {
        // Beyond the blur's reach of the grey.
        EXPECT_EQ(picture.glyphs[cell], ' ');
        EXPECT_EQ(colour[0] | colour[1] | colour[2], 0);
      } else if (column < 6) {
        // Within it the tone term may make up for a grey a brightness step
        // off with faint ink (a picture this small has no structure term
        // to see it), but no more.
        EXPECT_LE(std::max({colour[0], colour[1], colour[2]}), 32) << picture.glyphs[cell];
      } else {
        EXPECT_NE(picture.glyphs[cell], ' ');
      }
    }
  }
}

}  // namespace
}  // namespace charveil::testing

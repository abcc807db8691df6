// Small fixtures for the reveal tests: pictures with distinct cell colours,
// a font of solid glyph cells written and loaded through its file, and
// pixel probes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "art/font.h"
#include "art/picture.h"
#include "art/reveal.h"
#include "imaging/bitmap.h"
#include "support/fixtures.h"

namespace charveil::testing {

// Colour of cell (row, column) in MakePicture's pictures, as 0x00RRGGBB:
// never white and never black, and distinct for every cell up to 256 x 256.
inline std::uint32_t CellColour(std::int32_t row, std::int32_t column) {
  return std::uint32_t(row & 0xFF) << 16 | std::uint32_t(column & 0xFF) << 8 | 0x5A;
}

// Gives picture width x height hidden cells coloured by CellColour, the way
// the loader stores them.
inline void MakePicture(OImg& picture, std::int32_t width, std::int32_t height) {
  delete[] picture.cells;
  picture.cells = new ArtCell[static_cast<std::size_t>(width) * height]();
  picture.width = static_cast<std::int16_t>(width);
  picture.height = static_cast<std::int16_t>(height);
  for (std::int32_t r = 0; r < height; ++r) {
    for (std::int32_t c = 0; c < width; ++c) {
      const std::uint32_t colour = CellColour(r, c);
      ArtCell& cell = picture.At(r, c);
      cell.red = colour >> 16 & 0xFF;
      cell.green = colour >> 8 & 0xFF;
      cell.blue = colour & 0xFF;
      cell.glyph = static_cast<std::uint8_t>(r * width + c);
    }
  }
}

// Loads into font a font file of 256 glyphs of glyphWidth x glyphHeight
// pixels whose strip pixel (x, y) is ink when inked(x, y) says so.
template <typename Inked>
void LoadFont(OFnt& font, const TempDir& dir, std::int32_t glyphWidth, std::int32_t glyphHeight, Inked inked) {
  const std::int32_t width = 16 * glyphWidth;
  const std::int32_t height = 16 * glyphHeight;
  std::vector<std::uint8_t> bytes;
  PutU8(bytes, 0xAA);
  PutU8(bytes, 0);
  PutU8(bytes, static_cast<std::uint8_t>(glyphWidth));
  PutU8(bytes, static_cast<std::uint8_t>(glyphHeight));
  PutI32(bytes, width);
  PutI32(bytes, height);
  // Strip rows are stored bottom row first.
  for (std::int32_t y = height - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < width; ++x) bytes.insert(bytes.end(), 3, inked(x, y) ? 0xFF : 0x00);
  }
  const std::string path = dir.File("font.fnt");
  WriteFile(path, bytes);
  ASSERT_TRUE(font.LoadFont(path.c_str()));
}

// A font whose glyphs are cells of solid ink, so a drawn cell is a
// rectangle of its colour.
inline void LoadSolidFont(OFnt& font, const TempDir& dir, std::int32_t glyphWidth, std::int32_t glyphHeight) {
  LoadFont(font, dir, glyphWidth, glyphHeight, [](std::int32_t, std::int32_t) { return true; });
}

// A font whose glyphs differ from one another and mix ink with background,
// so a cell drawn with the wrong glyph, colour or place shows.
inline void LoadPatternFont(OFnt& font, const TempDir& dir, std::int32_t glyphWidth, std::int32_t glyphHeight) {
  LoadFont(font, dir, glyphWidth, glyphHeight,
           [](std::int32_t x, std::int32_t y) { return (x * 7 + y * 13 + x * y) % 5 < 2; });
}

inline std::uint32_t PixelAt(const OBitmap& bitmap, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = bitmap.Row(y) + 3 * x;
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

inline std::int32_t CountShown(const OImg& picture) {
  const CellGrid grid = RevealGrid(picture);
  std::int32_t shown = 0;
  for (std::int32_t i = 0; i < grid.width * grid.height; ++i) shown += picture.cells[i].state == 1;
  return shown;
}

inline bool AllShown(const OImg& picture) { return CountShown(picture) == picture.width * picture.height; }

}  // namespace charveil::testing

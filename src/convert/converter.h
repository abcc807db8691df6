// What every image-to-picture conversion shares (the glyph set, the grid)
// and the per-pixel method: for every cell of a grid over the image it picks
// the glyph and colour whose drawing (the glyph's ink in the colour on black,
// as the screensaver paints cells) is closest to the image in least squares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/picture_content.h"
#include "convert/glyph_ink.h"
#include "imaging/rgba_image.h"

namespace charveil {

// The codes a conversion may choose from, ascending: "printable" (32..126),
// "all" (32 and every code with ink) or a list of characters (UTF-8, each one
// a character of code page 437). False, with a reason, for an empty list or a
// character no code shows.
bool ParseGlyphSet(const std::string& options, const GlyphInk& ink, std::vector<std::uint8_t>* codes,
                   std::string* error);

struct GridSize {
  std::int32_t columns = 0;
  std::int32_t rows = 0;
};

// The grid for an image on a screen of `screen` cells: with neither side
// requested, the largest grid that fits the screen with the image's aspect
// ratio; with one side requested, the other follows the aspect ratio; with
// both, they are used as given. 0 means not requested. False, with a reason,
// when a requested side is outside 1..the screen's or the screen has no cell.
bool ChooseGrid(std::int32_t imageWidth, std::int32_t imageHeight, std::int32_t glyphWidth,
                std::int32_t glyphHeight, GridSize requested, GridSize screen, GridSize* grid, std::string* error);

// Converts `image` (non-empty) to a picture of `grid` cells using the glyphs
// in `codes` (non-empty), each cell on its own, pixel for pixel in sRGB.
PictureContent ConvertByPixels(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                            const std::vector<std::uint8_t>& codes);

}  // namespace charveil

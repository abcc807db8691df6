// The glyph set and grid of a conversion, and the per-pixel method: every
// cell takes the least-squares glyph on the resampled sRGB bytes.
#include "convert/converter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "convert/cp437.h"
#include "convert/resample.h"
#include "convert/utf8.h"

namespace charveil {

bool ParseGlyphSet(const std::string& options, const GlyphInk& ink, std::vector<std::uint8_t>* codes,
                   std::string* error) {
  // The list is filled as the text is read, so after a false return it may hold the codes found
  // before the error; use it only on true.
  codes->clear();
  if (options == "printable") {
    for (std::int32_t code = 32; code <= 126; ++code) codes->push_back(static_cast<std::uint8_t>(code));
    return true;
  }
  if (options == "all") {
    // One blank for the dark cells, then every glyph that draws something.
    codes->push_back(' ');
    for (std::int32_t code = 0; code < 256; ++code) {
      // The blank is already in the list, and other glyphs without ink would only repeat it as
      // candidates.
      if (code != ' ' && ink.HasInk(code)) codes->push_back(static_cast<std::uint8_t>(code));
    }
    // The blank went in first, so the codes below 32 have yet to move ahead of it.
    std::sort(codes->begin(), codes->end());
    return true;
  }
  if (options.empty()) {
    *error = "the glyph list is empty";
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(options.data());
  std::size_t at = 0;
  while (at < options.size()) {
    char32_t character = 0;
    // The loop has no step of its own and relies on this call to move `at` past the character.
    if (!NextUtf8(data, options.size(), at, &character)) {
      *error = "the glyph list is not valid UTF-8";
      return false;
    }
    const std::int32_t code = UnicodeToCp437(character);
    if (code < 0) {
      *error = "the glyph list has a character (U+" + std::to_string(static_cast<std::uint32_t>(character)) +
               " decimal) that no code of the font shows";
      return false;
    }
    codes->push_back(static_cast<std::uint8_t>(code));
  }
  std::sort(codes->begin(), codes->end());
  // std::unique drops only neighbouring duplicates, hence the sort before it: "BAAB" becomes A, A,
  // B, B and then A, B. Order and repeats in the option text therefore make no difference.
  codes->erase(std::unique(codes->begin(), codes->end()), codes->end());
  return true;
}

// A requested side of 0 is left open and follows from the image's aspect ratio; two given sides
// are taken as they are, even if they stretch the image. The image sides must be at least 1, since
// both are divided by, directly or through the ratio.
bool ChooseGrid(std::int32_t imageWidth, std::int32_t imageHeight, std::int32_t glyphWidth,
                std::int32_t glyphHeight, GridSize requested, GridSize screen, GridSize* grid, std::string* error) {
  // Two limits meet here: what a picture file can hold and what the screen has room for.
  const std::int32_t maxColumns = std::min(kPictureMaxSide, screen.columns);
  const std::int32_t maxRows = std::min(kPictureMaxSide, screen.rows);
  if (maxColumns < 1 || maxRows < 1) {
    *error = "glyphs of " + std::to_string(glyphWidth) + "x" + std::to_string(glyphHeight) +
             " do not fit the screen";
    return false;
  }
  if (requested.columns < 0 || requested.columns > maxColumns) {
    *error = "--columns must be 1.." + std::to_string(maxColumns) + " for this font and screen (at most 256)";
    return false;
  }
  if (requested.rows < 0 || requested.rows > maxRows) {
    *error = "--rows must be 1.." + std::to_string(maxRows) + " for this font and screen (at most 256)";
    return false;
  }
  // Aspect ratio in pixels: a cell is glyphWidth x glyphHeight.
  const double imageAspect = static_cast<double>(imageWidth) / imageHeight;
  auto rowsFor = [&](std::int32_t columns) {
    // For a 1600x800 image, 8x16 glyphs and 100 columns this is 800 / 2 / 16 = 25 rows. The clamp
    // keeps a very wide image from rounding to 0 rows, and gives up the aspect ratio rather than
    // pass maxRows.
    const double rows = columns * glyphWidth / imageAspect / glyphHeight;
    return std::clamp(static_cast<std::int32_t>(std::lround(rows)), 1, maxRows);
  };
  auto columnsFor = [&](std::int32_t rows) {
    const double columns = rows * glyphHeight * imageAspect / glyphWidth;
    return std::clamp(static_cast<std::int32_t>(std::lround(columns)), 1, maxColumns);
  };
  if (requested.columns > 0 && requested.rows > 0) {
    *grid = requested;
  } else if (requested.columns > 0) {
    *grid = {requested.columns, rowsFor(requested.columns)};
  } else if (requested.rows > 0) {
    *grid = {columnsFor(requested.rows), requested.rows};
  } else {
    // An image at least as wide in shape as the largest allowed grid is limited by the columns,
    // any other by the rows. With 240x67 cells of 8x16 the box ratio is about 1.79, so a 4:3 image
    // takes all 67 rows and 179 columns.
    const double boxAspect = static_cast<double>(maxColumns * glyphWidth) / (maxRows * glyphHeight);
    *grid = imageAspect >= boxAspect ? GridSize{maxColumns, rowsFor(maxColumns)}
                                     : GridSize{columnsFor(maxRows), maxRows};
  }
  return true;
}

PictureContent ConvertByPixels(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                               const std::vector<std::uint8_t>& codes) {
  const std::int32_t gw = ink.width;
  const std::int32_t gh = ink.height;
  const std::int32_t pixelWidth = grid.columns * gw;
  // The image is scaled to exactly one pixel per glyph pixel, so each cell covers a whole gw x gh
  // block and no cell is cut at the edges.
  const UnsetVector<std::uint8_t> rgb = ResampleRgb(image, pixelWidth, grid.rows * gh);
  const std::vector<InkCandidate> candidates = InkCandidates(ink, codes);

  PictureContent picture;
  picture.width = grid.columns;
  picture.height = grid.rows;
  picture.glyphs.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
  picture.colors.resize(picture.glyphs.size() * 3);
  // Byte values: every sum under a glyph's ink stays an exact integer.
  std::vector<RgbLanes> pixels(static_cast<std::size_t>(gw) * gh);
  // This points into `pixels`, which is refilled for each cell; resizing that vector after this
  // line would leave the pointer dangling.
  const CellPixels cellPixels{pixels.data()};
  for (std::int32_t row = 0; row < grid.rows; ++row) {
    for (std::int32_t column = 0; column < grid.columns; ++column) {
      for (std::int32_t y = 0; y < gh; ++y) {
        // Index of the first pixel of line y of the cell. With 80 columns of 8x16 glyphs, row 1,
        // column 2, y 3 gives 19 x 640 + 16 = 12176, which is byte 36528.
        const std::size_t first =
            static_cast<std::size_t>(row * gh + y) * pixelWidth + static_cast<std::size_t>(column) * gw;
        const std::uint8_t* p = rgb.data() + first * 3;
        for (std::int32_t x = 0; x < gw; ++x, p += 3) {
          pixels[y * gw + x] = RgbLanes{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0};
        }
      }
      double sum[3] = {0, 0, 0};
      // The search yields an index into `candidates`, so `codes` must not be empty; a successful
      // ParseGlyphSet ensures that. `sum` comes back with the channel totals that the colour is
      // made from.
      const InkCandidate& best = candidates[LeastSquaresGlyph(candidates, cellPixels, sum)];
      const std::size_t cell = static_cast<std::size_t>(row) * grid.columns + column;
      picture.glyphs[cell] = best.code;
      const auto n = static_cast<std::int64_t>(best.ink.size());
      for (int channel = 0; channel < 3; ++channel) {
        // Rounded mean; a blank glyph's colour never shows, so it stays black.
        const auto s = static_cast<std::int64_t>(sum[channel]);
        // Adding n before dividing by 2n rounds to the nearest integer: s = 1003 over n = 4 pixels
        // gives 2010 / 8 = 251. As s is at most 255 x n, the result fits a byte.
        picture.colors[cell * 3 + channel] = n == 0 ? 0 : static_cast<std::uint8_t>((2 * s + n) / (2 * n));
      }
    }
  }
  return picture;
}

}  // namespace charveil

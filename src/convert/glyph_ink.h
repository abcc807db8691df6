// Every glyph's ink as the screensaver paints it, and the sums of an image
// under a glyph's ink that both conversion methods choose glyphs by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/font.h"
#include "convert/rgb_lanes.h"

namespace charveil {

struct GlyphInk {
  std::int32_t width = 0;   // glyph cell size in pixels
  std::int32_t height = 0;
  // 256 glyphs x height x width bytes, 1 for ink, rows top-down.
  std::vector<std::uint8_t> masks;

  const std::uint8_t* Mask(std::int32_t code) const {
    return masks.data() + static_cast<std::size_t>(code) * width * height;
  }
  bool HasInk(std::int32_t code) const;
};

// Reads the ink of a loaded font from its strip: a pixel is ink when its
// blue byte is non-zero; a glyph whose rectangle is not inside the strip has
// none. False, with a reason, when the font has no usable glyph size.
bool ReadGlyphInk(const OFnt& font, GlyphInk* ink, std::string* error);

// A glyph a conversion may choose, with its ink as offsets into the cell
// (row-major, glyph width a row), so that a sum under it costs O(ink).
struct InkCandidate {
  std::uint8_t code = 0;
  std::vector<std::int32_t> ink;
};

std::vector<InkCandidate> InkCandidates(const GlyphInk& ink, const std::vector<std::uint8_t>& codes);

// One cell of an image, glyph width x height pixels, row-major: each
// pixel's red, green and blue in the lanes of one value (the spare lane 0),
// so that a sum under ink adds each pixel's three channels in one addition.
struct CellPixels {
  const RgbLanes* pixels;
};

// The sum of each channel under the candidate's ink, each channel's terms
// added in the ink's order.
inline void SumUnderInk(const InkCandidate& candidate, const CellPixels& cell, double sum[3]) {
  RgbLanes s = {0, 0, 0, 0};
  for (std::int32_t i : candidate.ink) s += cell.pixels[i];
  for (int c = 0; c < 3; ++c) sum[c] = s[c];
}

// The candidate whose ink, drawn in the mean colour of the cell under it,
// is closest to the cell in least squares (the first of equals), and the
// sums under its ink.
std::size_t LeastSquaresGlyph(const std::vector<InkCandidate>& candidates, const CellPixels& cell, double sum[3]);

}  // namespace charveil

// Font file bytes, assembled in memory.
#include "common/font_file.h"

#include <cstddef>

#include "common/little_endian.h"
#include "imaging/bitmap.h"

namespace charveil::tools {

// Checks the glyph size and the amount of ink, then paints the glyphs white into a black 24-bit
// strip and puts a 12-byte header before it. RowAddress decides where each picture row lies in
// memory, so the loops can count rows from the top. A failed check sets *error and returns before
// any pixels are allocated.
std::vector<std::uint8_t> BuildFontFile(const FontContent& content, std::string* error) {
  const std::int32_t gw = content.glyphWidth;
  const std::int32_t gh = content.glyphHeight;
  if (gw < 1 || gw > kFontMaxGlyphSide || gh < 1 || gh > kFontMaxGlyphSide) {
    *error = "glyph size " + std::to_string(gw) + "x" + std::to_string(gh) + " is outside 1..255";
    return {};
  }
  const std::size_t glyphBytes = static_cast<std::size_t>(gw) * gh;
  if (content.ink.size() != glyphBytes * 256) {
    *error = "expected ink for 256 glyphs of " + std::to_string(gw) + "x" + std::to_string(gh);
    return {};
  }
  const std::int32_t stripWidth = 16 * gw;
  const std::int32_t stripHeight = 16 * gh;
  // 3 x 16 x gw is a multiple of 4, so rows are exactly one stride long.
  const std::int32_t rowBytes = 3 * stripWidth;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes) * stripHeight, 0);
  for (std::int32_t code = 0; code < 256; ++code) {
    const std::uint8_t* glyph = content.ink.data() + glyphBytes * code;
    // The low four bits of the code choose the column and the high four the row: with 8 x 16
    // glyphs, code 65 is column 1, row 4, so left is 8 and top is 64.
    const std::int32_t left = (code % 16) * gw;
    const std::int32_t top = (code / 16) * gh;
    for (std::int32_t y = 0; y < gh; ++y) {
      std::uint8_t* row = RowAddress(pixels.data(), rowBytes, stripHeight, top + y);
      for (std::int32_t x = 0; x < gw; ++x) {
        if (glyph[static_cast<std::size_t>(y) * gw + x] != 0) {
          std::uint8_t* pixel = row + 3 * (left + x);
          pixel[0] = pixel[1] = pixel[2] = 0xFF;
        }
      }
    }
  }
  std::vector<std::uint8_t> out;
  // 12 is the four single bytes plus the two 32-bit strip sizes.
  out.reserve(12 + pixels.size());
  out.push_back(kFontMagic);
  out.push_back(content.headerByte);
  out.push_back(static_cast<std::uint8_t>(gw));
  out.push_back(static_cast<std::uint8_t>(gh));
  AppendLittle32(out, stripWidth);
  AppendLittle32(out, stripHeight);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace charveil::tools

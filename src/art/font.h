// OFnt: a bitmap font of 256 glyphs laid out 16 per row in a strip image,
// and DrawGlyph, which paints one opaque glyph cell into a surface.
//
// Font file, little-endian: 0xAA, headerByte, glyphWidth, glyphHeight,
// int32 strip width w, int32 strip height h, then w x h x 3 bytes of strip
// pixel memory in the surfaces' row order (bottom row first). A strip pixel
// is ink when its blue byte is non-zero.
#pragma once

#include <cstdint>

#include "imaging/bitmap.h"

namespace charveil {

class OFnt {
 public:
  OBitmap* strip;
  std::uint8_t headerByte = 0;
  std::uint8_t glyphWidth = 0;
  std::uint8_t glyphHeight = 0;

  OFnt();
  ~OFnt();
  OFnt(const OFnt&) = delete;
  OFnt& operator=(const OFnt&) = delete;

  bool LoadFont(const char* path);
  // Paints the glyph of `code` with its top-left corner at (x, y) of target:
  // ink in (red, green, blue), background black. Parts of the cell outside
  // the target, and of the glyph rectangle outside the strip, are clipped.
  void DrawGlyph(OBitmap& target, std::int32_t x, std::int32_t y, std::uint8_t code, std::uint8_t red,
                 std::uint8_t green, std::uint8_t blue) const;
};

}  // namespace charveil

// OFnt: a bitmap font of 256 glyphs laid out 16 per row in a strip image,
// and DrawGlyph, which paints one opaque glyph cell into a surface.
//
// Font file, little-endian: 0xAA, headerByte, glyphWidth, glyphHeight,
// int32 strip width w, int32 strip height h, then w x h x 3 bytes of strip
// pixel memory in the surfaces' row order (bottom row first). A strip pixel
// is ink when its blue byte is non-zero.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "imaging/bitmap.h"

namespace charveil {

inline constexpr std::uint8_t kFontMagic = 0xAA;
inline constexpr std::int32_t kFontMaxGlyphSide = 255;

class OFnt {
 public:
  // Glyph code g sits at strip pixel ((g mod 16) x glyphWidth,
  // (g div 16) x glyphHeight). DrawGlyph paints from ink masks that LoadFont
  // derives from these pixels, so the strip is read-only after loading.
  OBitmap* strip;
  std::uint8_t headerByte = 0;
  std::uint8_t glyphWidth = 0;
  std::uint8_t glyphHeight = 0;

  OFnt();
  ~OFnt();
  OFnt(const OFnt&) = delete;
  OFnt& operator=(const OFnt&) = delete;

  // Refuses strips that are empty, wider or taller than 4080 pixels, or
  // whose rows do not fill whole strides (3 x w not a multiple of 4).
  bool LoadFont(const std::filesystem::path& path);
  // Paints the glyph of `code` with its top-left corner at (x, y) of target:
  // ink in (red, green, blue), background black. Parts of the cell outside
  // the target, and of the glyph rectangle outside the strip, are clipped.
  // Allocates nothing.
  void DrawGlyph(OBitmap& target, std::int32_t x, std::int32_t y, std::uint8_t code, std::uint8_t red,
                 std::uint8_t green, std::uint8_t blue) const;

 private:
  // Rebuilds the ink masks from the strip; false when the strip has no
  // pixels or there is no memory for the masks (DrawGlyph then draws nothing).
  bool BuildInk();

  // One byte per strip pixel byte, 0xFF where the pixel is ink and 0 where
  // it is background, laid out like the strip's pixels with rows 3 x
  // inkWidth_ bytes long: a glyph row becomes its colour ANDed with its mask.
  std::unique_ptr<std::uint8_t[]> ink_;
  std::int32_t inkWidth_ = 0;
  std::int32_t inkHeight_ = 0;
};

}  // namespace charveil

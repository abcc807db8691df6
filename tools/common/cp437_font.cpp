// Console fonts laid out in code page 437 order.
#include "common/cp437_font.h"

#include <algorithm>
#include <cstddef>

#include "convert/cp437.h"

namespace charveil::tools {

std::int32_t GlyphForCode(const BitmapFont& font, std::uint8_t code) {
  // Decided before either lookup, so code 0 stays blank even if the font's glyph 0 has ink.
  if (code == 0) return -1;
  if (font.unicode.empty()) {
    return code < font.glyphCount ? code : -1;
  }
  const auto found = font.unicode.find(Cp437ToUnicode(code));
  // The index is checked again because Cp437Layout uses it as an offset into the ink without a
  // test of its own.
  if (found == font.unicode.end() || found->second >= font.glyphCount) return -1;
  return found->second;
}

FontContent Cp437Layout(const BitmapFont& font) {
  FontContent content;
  content.glyphWidth = font.width;
  content.glyphHeight = font.height;
  const std::size_t glyphBytes = static_cast<std::size_t>(font.width) * font.height;
  // The zero fill is what leaves skipped codes blank. For 8x16 cells a glyph is 128 bytes, so code
  // 65 starts at 128 * 65 = 8320.
  content.ink.assign(glyphBytes * 256, 0);
  for (std::int32_t code = 0; code < 256; ++code) {
    const std::int32_t glyph = GlyphForCode(font, static_cast<std::uint8_t>(code));
    if (glyph < 0) continue;
    std::copy_n(font.ink.begin() + static_cast<std::ptrdiff_t>(glyphBytes * glyph), glyphBytes,
                content.ink.begin() + static_cast<std::ptrdiff_t>(glyphBytes * code));
  }
  return content;
}

}  // namespace charveil::tools

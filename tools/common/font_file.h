// Writer of font files: the 256 glyphs as a strip of 16 x 16 cells, ink
// white on black, pixel rows in the surfaces' memory order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/font.h"

namespace charveil::tools {

struct FontContent {
  std::uint8_t headerByte = 0;
  std::int32_t glyphWidth = 0;   // 1..255
  std::int32_t glyphHeight = 0;  // 1..255
  // 256 glyphs in code order, each glyphHeight rows of glyphWidth bytes from
  // the top; a non-zero byte is ink.
  std::vector<std::uint8_t> ink;
};

// The whole file. Returns an empty vector and a one-line reason in *error
// when the glyph size is out of range or the ink does not match it.
std::vector<std::uint8_t> BuildFontFile(const FontContent& content, std::string* error);

}  // namespace charveil::tools

// A console font laid out in code page 437: which of its glyphs draws each
// code, and the font as the 256 glyphs of a font file.
#pragma once

#include <cstdint>

#include "common/bitmap_font.h"
#include "common/font_file.h"

namespace charveil::tools {

// The glyph of `font` for `code`: found through the font's Unicode table
// when it has one, else the glyph with the same index (fonts without a table
// are laid out in this code page's order). -1 when the font has none.
std::int32_t GlyphForCode(const BitmapFont& font, std::uint8_t code);

// Every code's glyph in the font's cell size; codes the font cannot show
// stay blank. The caller checks the cell size against the file's limits.
FontContent Cp437Layout(const BitmapFont& font);

}  // namespace charveil::tools

// Code page 437, the character set of the font file's 256 codes: which
// Unicode character each code shows, which glyph of a console font draws it,
// and the console font laid out as the 256 glyphs of a font file.
#pragma once

#include <cstdint>

#include "common/bitmap_font.h"
#include "common/font_file.h"

namespace charveil::tools {

// The character code `code` shows; 0 for code 0, which shows nothing.
char32_t Cp437ToUnicode(std::uint8_t code);
// The code that shows `character`, or -1 when no code does.
std::int32_t UnicodeToCp437(char32_t character);

// The glyph of `font` for `code`: found through the font's Unicode table
// when it has one, else the glyph with the same index (fonts without a table
// are laid out in this code page's order). -1 when the font has none.
std::int32_t GlyphForCode(const BitmapFont& font, std::uint8_t code);

// Every code's glyph in the font's cell size; codes the font cannot show
// stay blank. The caller checks the cell size against the file's limits.
FontContent Cp437Layout(const BitmapFont& font);

}  // namespace charveil::tools

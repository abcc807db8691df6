// Code page 437, the character set of the font file's 256 codes: which
// Unicode character each code shows.
#pragma once

#include <cstdint>

namespace charveil {

// The character code `code` shows; 0 for code 0, which shows nothing.
char32_t Cp437ToUnicode(std::uint8_t code);
// The code that shows `character`, or -1 when no code does.
std::int32_t UnicodeToCp437(char32_t character);

}  // namespace charveil

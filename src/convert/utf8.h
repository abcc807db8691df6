// Decoding UTF-8 one character at a time, for font tables and command-line
// character lists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charveil {

// Decodes the character at data[at] (at < size) and advances `at` past it.
// A malformed character gives false with `at` moved past its first byte.
bool NextUtf8(const std::uint8_t* data, std::size_t size, std::size_t& at, char32_t* out);

}  // namespace charveil

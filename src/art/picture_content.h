// What a picture file holds: its header fields, glyph codes and cell colours,
// as the converter makes them and the writer stores them.
#pragma once

#include <cstdint>
#include <vector>

namespace charveil {

inline constexpr std::uint8_t kPictureMagic = 0xAA;
inline constexpr std::int32_t kPictureMaxSide = 256;

struct PictureContent {
  std::uint8_t kind = 0;
  std::int16_t extraWord1 = 0;
  std::int16_t extraWord2 = 0;
  std::int32_t width = 0;             // cell columns, 1..256
  std::int32_t height = 0;            // cell rows, 1..256
  std::vector<std::uint8_t> glyphs;   // width x height codes, row-major from the top row
  std::vector<std::uint8_t> colors;   // width x height cells of 3 bytes R, G, B, same order
};

}  // namespace charveil

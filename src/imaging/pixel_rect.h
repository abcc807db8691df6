// PixelRect: a rectangle of pixels as its top-left corner and its size, as frames, their changed parts
// and the places they are drawn to are counted.
#pragma once

#include <cstdint>

namespace charveil {

// Empty when its width or height is not positive.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace charveil

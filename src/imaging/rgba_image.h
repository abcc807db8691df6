// RgbaImage: a plain 8-bit RGBA image, and its conversion to and from surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace charveil {

// 8-bit RGBA, rows top-down, no padding.
struct RgbaImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool hasAlpha = false;  // whether the source carried transparency

  const std::uint8_t* At(std::int32_t x, std::int32_t y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

// The surface's pixels as an opaque RGBA image; with withPlane, alpha is
// 255 minus the opacity plane byte where the surface has a plane.
RgbaImage FromBitmap(const OBitmap& bitmap, bool withPlane = false);

// Copies RGB into an allocated surface of the same size (alpha ignored).
bool ToBitmap(const RgbaImage& image, OBitmap* bitmap);

}  // namespace charveil

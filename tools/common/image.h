// Plain RGBA images as the tools read and write them, and their conversion
// to and from surfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace charveil::tools {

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

// The largest image a command accepts; larger ones are refused from their
// header, before any pixel is decoded or any memory is taken for them.
struct ImageLimits {
  std::int64_t maxWidth = 16384;
  std::int64_t maxHeight = 16384;
  std::int64_t maxPixels = std::int64_t{64} << 20;
};

// Reads a PNG or JPEG file (chosen by its first bytes). On failure returns
// false and puts a one-line reason into *error: among them an image over the
// limits (with its size), a CMYK JPEG and a truncated JPEG.
bool ReadImage(const std::string& path, RgbaImage* image, std::string* error, const ImageLimits& limits = {});

// Writes an RGBA image as PNG (with alpha when image.hasAlpha).
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error);

// The surface's pixels as an opaque RGBA image; with withPlane, alpha is
// 255 minus the opacity plane byte where the surface has a plane.
RgbaImage FromBitmap(const OBitmap& bitmap, bool withPlane = false);

// Copies RGB into an allocated surface of the same size (alpha ignored).
bool ToBitmap(const RgbaImage& image, OBitmap* bitmap);

}  // namespace charveil::tools

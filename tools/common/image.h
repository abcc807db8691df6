// Reading and writing RGBA images as PNG and JPEG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/rgba_image.h"

namespace charveil::tools {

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
bool ReadImage(const std::filesystem::path& path, RgbaImage* image, std::string* error, const ImageLimits& limits = {});

// The screen as a display of `width` x `height` pixels shows it in its own mode: every pixel a `scale` x
// `scale` block, centred, black around it (opaque).
RgbaImage OnDisplay(const RgbaImage& screen, std::int32_t scale, std::int32_t width, std::int32_t height);

// Writes an RGBA image as PNG (with alpha when image.hasAlpha).
bool WritePng(const std::filesystem::path& path, const RgbaImage& image, std::string* error);

}  // namespace charveil::tools

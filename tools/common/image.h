// Reading and writing RGBA images as PNG and JPEG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/rgba_image.h"

namespace charveil::tools {

// Reads a PNG or JPEG file (chosen by its first bytes). On failure returns
// false and puts a one-line reason into *error.
bool ReadImage(const std::string& path, RgbaImage* image, std::string* error);

// Writes an RGBA image as PNG (with alpha when image.hasAlpha).
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error);

}  // namespace charveil::tools

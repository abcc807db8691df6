// Area-averaging resize of an RGBA image to an opaque RGB image, as the
// converter and the quality benchmark see a picture's source.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/rgba_image.h"

namespace charveil {

// The image scaled to width x height (both >= 1): each output pixel is the
// mean of the source area it covers, with transparent parts taken as black
// (the screen under a picture is black). 3 bytes R, G, B per pixel, rows
// top-down.
std::vector<std::uint8_t> ResampleRgb(const RgbaImage& image, std::int32_t width, std::int32_t height);

}  // namespace charveil

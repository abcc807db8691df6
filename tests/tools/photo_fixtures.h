// Photo files for the converter's tests, written byte by byte: JPEGs with
// an EXIF orientation tag and plain BMPs.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/rgba_image.h"

namespace charveil::testing {

// The EXIF orientation tag's values for the ways a camera stores a photo.
enum class ExifOrientation : std::uint16_t { Upright = 1, UpsideDown = 3, TurnClockwise = 6, TurnAnticlockwise = 8 };

// `upright` stored the way a camera with the tag `orientation` stores it:
// shown turned as the tag says, it is `upright` again.
RgbaImage StoredAs(const RgbaImage& upright, ExifOrientation orientation);

// A JPEG (quality 95, 4:4:4) of `image` with an EXIF block holding only
// the orientation tag.
std::vector<std::uint8_t> JpegWithOrientation(const RgbaImage& image, ExifOrientation orientation);

// A 24-bit BMP of `image`, rows bottom-up as BMPs keep them.
std::vector<std::uint8_t> Bmp(const RgbaImage& image);

}  // namespace charveil::testing

// JPEG encoding with libjpeg, for the tools that write picture and clip
// files and for test fixtures.
#pragma once

#include <cstdint>
#include <vector>

namespace charveil::tools {

enum class JpegColor { Rgb, Grey, Cmyk };

struct JpegOptions {
  int quality = 90;
  bool fullChroma = true;  // 4:4:4 sampling; false gives libjpeg's 4:2:0
  JpegColor color = JpegColor::Rgb;
};

// Encodes `pixels` (3 bytes R,G,B per pixel for Rgb, 1 for Grey, 4 for
// Cmyk; rows top-down, no padding) as a baseline JPEG stream. Returns an
// empty vector on failure.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                     const JpegOptions& options = {});

}  // namespace charveil::tools

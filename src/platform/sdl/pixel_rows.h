// Conversion of one row of B,G,R pixels into an SDL surface's pixel format,
// each pixel widened to `scale` pixels.
#pragma once

#include <cstdint>

struct SDL_PixelFormat;

namespace charveil::platform {

// Whether rows can be converted into this format (2, 3 or 4 bytes a pixel,
// no palette).
bool CanConvertRows(const SDL_PixelFormat& format);

// Whether the format's pixels are 32-bit words with blue in the low byte, then green, then red (the
// pixels FrameScaler writes).
bool IsBgr32(const SDL_PixelFormat& format);

// Writes width x scale pixels at destination; the caller has checked the
// format with CanConvertRows.
void ConvertRow(const std::uint8_t* bgr, std::int32_t width, std::int32_t scale, const SDL_PixelFormat& format,
                std::uint8_t* destination);

}  // namespace charveil::platform

// SDL backend: converts B,G,R rows into the window surface's format.
//
// Written out here, not with SDL_ConvertPixels, because that call sets up a
// blit map (an allocation) each time, and this runs for every row of every
// frame.
#include "platform/sdl/pixel_rows.h"

#include <SDL.h>

#include <cstring>

namespace charveil::platform {
namespace {

std::uint32_t MapColor(const SDL_PixelFormat& f, std::uint32_t b, std::uint32_t g, std::uint32_t r) {
  return ((r >> f.Rloss) << f.Rshift) | ((g >> f.Gloss) << f.Gshift) | ((b >> f.Bloss) << f.Bshift) | f.Amask;
}

template <typename Pixel>
void ConvertTo(const std::uint8_t* bgr, std::int32_t width, std::int32_t scale, const SDL_PixelFormat& format,
               std::uint8_t* destination) {
  Pixel* out = reinterpret_cast<Pixel*>(destination);
  for (std::int32_t x = 0; x < width; ++x, bgr += 3) {
    const auto value = static_cast<Pixel>(MapColor(format, bgr[0], bgr[1], bgr[2]));
    for (std::int32_t s = 0; s < scale; ++s) *out++ = value;
  }
}

// The usual 32-bit formats, 8 bits a channel with red at bit RedShift and
// blue at BlueShift: constant shifts let the compiler vectorise the loop.
template <int RedShift, int BlueShift>
void ConvertTo8888(const std::uint8_t* bgr, std::int32_t width, std::int32_t scale, std::uint32_t alpha,
                   std::uint8_t* destination) {
  std::uint32_t* out = reinterpret_cast<std::uint32_t*>(destination);
  if (scale == 1) {
    for (std::int32_t x = 0; x < width; ++x) {
      out[x] = (std::uint32_t{bgr[3 * x]} << BlueShift) | (std::uint32_t{bgr[3 * x + 1]} << 8) |
               (std::uint32_t{bgr[3 * x + 2]} << RedShift) | alpha;
    }
    return;
  }
  for (std::int32_t x = 0; x < width; ++x, bgr += 3) {
    const std::uint32_t value = (std::uint32_t{bgr[0]} << BlueShift) | (std::uint32_t{bgr[1]} << 8) |
                                (std::uint32_t{bgr[2]} << RedShift) | alpha;
    for (std::int32_t s = 0; s < scale; ++s) *out++ = value;
  }
}

bool Is8888(const SDL_PixelFormat& f, int redShift, int blueShift) {
  return f.BytesPerPixel == 4 && f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0 && f.Rshift == redShift &&
         f.Gshift == 8 && f.Bshift == blueShift;
}

}  // namespace

bool IsBgr32(const SDL_PixelFormat& format) { return Is8888(format, 16, 0); }

bool CanConvertRows(const SDL_PixelFormat& format) {
  return format.palette == nullptr && format.BytesPerPixel >= 2 && format.BytesPerPixel <= 4;
}

void ConvertRow(const std::uint8_t* bgr, std::int32_t width, std::int32_t scale, const SDL_PixelFormat& format,
                std::uint8_t* destination) {
  if (Is8888(format, 16, 0)) return ConvertTo8888<16, 0>(bgr, width, scale, format.Amask, destination);
  if (Is8888(format, 0, 16)) return ConvertTo8888<0, 16>(bgr, width, scale, format.Amask, destination);
  switch (format.BytesPerPixel) {
    case 4:
      ConvertTo<std::uint32_t>(bgr, width, scale, format, destination);
      break;
    case 2:
      ConvertTo<std::uint16_t>(bgr, width, scale, format, destination);
      break;
    default:  // 3: the value's bytes, low byte first, as SDL stores them
      for (std::int32_t x = 0; x < width; ++x, bgr += 3) {
        const std::uint32_t value = MapColor(format, bgr[0], bgr[1], bgr[2]);
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value >> 16)};
        for (std::int32_t s = 0; s < scale; ++s, destination += 3) std::memcpy(destination, bytes, 3);
      }
      break;
  }
}

}  // namespace charveil::platform

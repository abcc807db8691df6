// Copying between RGBA images and the surfaces' BGR rows.
#include "imaging/rgba_image.h"

namespace charveil {

// Converts between the surfaces' B, G, R rows and RGBA pixels, swapping the first and third byte
// of each pixel. FromBitmap allocates its result and gives an empty image for a surface without
// pixels; ToBitmap allocates nothing and needs a surface that already has the image's size.
RgbaImage FromBitmap(const OBitmap& bitmap, bool withPlane) {
  RgbaImage image;
  const PixelStore& s = *bitmap.store;
  if (s.pixels == nullptr) return image;
  image.width = s.width;
  image.height = s.height;
  image.hasAlpha = withPlane && s.alphaPlane != nullptr;
  image.rgba.resize(static_cast<std::size_t>(s.width) * s.height * 4);
  for (std::int32_t y = 0; y < s.height; ++y) {
    const std::uint8_t* row = bitmap.Row(y);
    const std::uint8_t* plane = image.hasAlpha ? RowAddress(s.alphaPlane, s.width, s.height, y) : nullptr;
    std::uint8_t* out = &image.rgba[static_cast<std::size_t>(y) * s.width * 4];
    for (std::int32_t x = 0; x < s.width; ++x, out += 4) {
      out[0] = row[3 * x + 2];
      out[1] = row[3 * x + 1];
      out[2] = row[3 * x];
      // The plane runs opposite to alpha: a plane byte of 0 gives 255, and 255 gives 0.
      out[3] = plane != nullptr ? static_cast<std::uint8_t>(255 - plane[x]) : 255;
    }
  }
  return image;
}

bool ToBitmap(const RgbaImage& image, OBitmap* bitmap) {
  // Checked before the first write, so a refused call leaves the surface untouched.
  if (bitmap->store->pixels == nullptr || bitmap->width() != image.width || bitmap->height() != image.height) {
    return false;
  }
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::uint8_t* row = bitmap->Row(y);
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.At(x, y);
      row[3 * x] = p[2];
      row[3 * x + 1] = p[1];
      row[3 * x + 2] = p[0];
    }
  }
  return true;
}

}  // namespace charveil

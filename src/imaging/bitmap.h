// OBitmap: a 24-bit image handle that shares a reference-counted pixel store.
//
// Pixels are 3 bytes, blue, green, red. A colour value is 0x00RRGGBB, so its
// low byte is blue. Copying a handle shares the store (one counter increment);
// the last handle to let go frees the section and the opacity plane.
//
// Every piece of code that addresses pixel or plane memory row by row goes
// through RowAddress / RowStep below, so the row order is decided in one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/damage.h"
#include "imaging/pixel_section.h"

namespace charveil {

struct JpegChecks;

// Row order of every surface and opacity plane. Fixed: image row 0 is the
// last row in memory before the spare row.
inline constexpr bool RowsBottomUp = true;

// Address of image row y (y = 0 is the top row) of a buffer whose rows are
// rowBytes apart: the stride for pixels, the width for an opacity plane.
inline std::uint8_t* RowAddress(std::uint8_t* base, std::int32_t rowBytes, std::int32_t height,
                                std::int32_t y, bool bottomUp = RowsBottomUp) {
  const std::ptrdiff_t row = bottomUp ? std::ptrdiff_t{height} - 1 - y : std::ptrdiff_t{y};
  return base + row * rowBytes;
}

// Memory distance from image row y to image row y + 1.
inline std::ptrdiff_t RowStep(std::int32_t rowBytes, bool bottomUp = RowsBottomUp) {
  return bottomUp ? -std::ptrdiff_t{rowBytes} : std::ptrdiff_t{rowBytes};
}

// One byte per pixel: 0 draws the pixel as it is, 255 leaves it out, values
// between blend it with what lies beneath.
using AlphaPlane = std::uint8_t;

// Bytes from one pixel row to the next: 3 x width rounded up to 4. Wide
// enough that no int32 width overflows it; Allocate refuses strides beyond
// the int32 field.
inline std::int64_t StrideFor(std::int32_t width) {
  return ((std::int64_t{width} * 24 + 31) & ~std::int64_t{31}) / 8;
}

struct PixelStore {
  std::int32_t shareCount = 0;      // handles sharing the store beyond the first
  std::uint8_t* pixels = nullptr;   // section memory: height + 1 rows of stride bytes
  AlphaPlane* alphaPlane = nullptr; // width x height + width + 1 bytes, or null
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  SectionHandle dib = nullptr;
  // The pixels written since the store was last presented. Fill, glyph
  // drawing and compositing add to it; code that writes through Pixels() or
  // Row() itself calls AddDamage.
  Damage damage;
};

class OBitmap {
 public:
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::uint32_t fillColor = 0xFFFFFF;
  PixelStore* store;
  std::int32_t frameAction = 0;
  std::int32_t frameActionArg1 = 0;
  std::int32_t frameActionArg2 = 0;
  std::int32_t colorKey = -1;

  OBitmap();
  // A white width x height surface (empty if it cannot be allocated).
  OBitmap(std::int32_t width, std::int32_t height);
  // Shares other's store and copies its colour key and offsets; null gives
  // an empty handle.
  explicit OBitmap(const OBitmap* other);
  OBitmap(const OBitmap& other) : OBitmap(&other) {}
  OBitmap& operator=(const OBitmap&) = delete;
  virtual ~OBitmap();

  // Replaces the store with a new section filled with fillColor; a fill
  // argument other than -1 becomes the new fillColor first.
  bool Allocate(std::int32_t width, std::int32_t height, std::int32_t fill);
  void Fill();
  // -1 takes the colour of the top-left pixel (or stays -1 without pixels).
  void SetColorKey(std::int32_t key);
  // Gives the store a new opacity plane of `bytes` bytes (uninitialised),
  // freeing any previous one; null when there is no memory for it.
  AlphaPlane* CreateAlphaPlane(std::size_t bytes);
  void FreeAlphaPlane();
  // Pixel memory after pending platform drawing has finished, or null.
  std::uint8_t* Pixels();
  // Adds `area` (image coordinates, already inside the surface) to the
  // store's damage.
  void AddDamage(const Rect& area) { store->damage.Add(area); }

  // Composites source into this surface; see composite.cpp.
  void Draw(const OBitmap* source, std::int32_t x, std::int32_t y, const Rect* sourceRect = nullptr);
  // Decodes a JPEG stream into this surface; see jpeg_decode.cpp. `name`
  // begins the library's messages; `checks` limits and explains the decoding.
  bool DecodeJpeg(const std::uint8_t* data, std::int32_t length, const char* name = nullptr,
                  JpegChecks* checks = nullptr);

  std::int32_t width() const { return store->width; }
  std::int32_t height() const { return store->height; }
  // Start of image row y, by the row rule; only for 0 <= y < height.
  std::uint8_t* Row(std::int32_t y) const { return RowAddress(store->pixels, store->stride, store->height, y); }

 private:
  void Release();
};

}  // namespace charveil

// OBitmap construction, sharing, allocation and filling.
#include "imaging/bitmap.h"

#include <cstring>
#include <new>

namespace charveil {

OBitmap::OBitmap() : store(new PixelStore) {}

OBitmap::OBitmap(std::int32_t width, std::int32_t height) : OBitmap() { Allocate(width, height, -1); }

// Delegating to the default constructor gives the handle a valid empty store first, so a null
// source needs no further work. Otherwise that store is deleted before the shared one replaces it,
// or it would leak.
OBitmap::OBitmap(const OBitmap* other) : OBitmap() {
  if (other == nullptr) return;
  delete store;
  store = other->store;
  ++store->shareCount;
  colorKey = other->colorKey;
  offsetX = other->offsetX;
  offsetY = other->offsetY;
}

OBitmap::~OBitmap() { Release(); }

void OBitmap::Release() {
  // The count leaves out the first handle, so zero means this is the last one. With two handles it
  // is 1: the first release lowers it to 0, the second frees everything.
  if (store->shareCount > 0) {
    --store->shareCount;
  } else {
    delete[] store->alphaPlane;
    FreePixelSection(store->dib);
    delete store;
  }
  store = nullptr;
}

bool OBitmap::Allocate(std::int32_t width, std::int32_t height, std::int32_t fill) {
  // Letting go first means other handles keep the old pixels, and a failure below leaves this
  // handle empty rather than with its former image.
  Release();
  store = new PixelStore;
  // INT32_MAX is refused because adding the spare row would overflow; a height of 0 is accepted.
  if (width <= 0 || height < 0 || height == INT32_MAX) return false;
  const std::int64_t stride = StrideFor(width);
  if (stride > INT32_MAX) return false;
  // DrawKeyed reads four bytes per three-byte pixel. At width 4 the stride is 12 with no padding,
  // so the read at the last pixel in memory ends in this row.
  const std::int32_t rows = height + 1;  // the spare row
  const PixelSection section = CreatePixelSection(width, RowsBottomUp ? rows : -rows);
  if (section.handle == nullptr || section.pixels == nullptr) {
    FreePixelSection(section.handle);
    return false;
  }
  store->dib = section.handle;
  store->pixels = section.pixels;
  store->width = width;
  store->height = height;
  store->stride = static_cast<std::int32_t>(stride);
  if (fill != -1) fillColor = static_cast<std::uint32_t>(fill);
  Fill();
  return true;
}

void OBitmap::Fill() {
  if (store->pixels == nullptr) return;
  const std::uint8_t blue = fillColor & 0xFF;
  const std::uint8_t green = (fillColor >> 8) & 0xFF;
  const std::uint8_t red = (fillColor >> 16) & 0xFF;
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(store->width);
  if (store->height == 0) return;
  AddDamage({0, 0, store->width, store->height});
  // Build the first row once, then copy it to every other row.
  std::uint8_t* first = Row(0);
  for (std::size_t i = 0; i < rowBytes; i += 3) {
    first[i] = blue;
    first[i + 1] = green;
    first[i + 2] = red;
  }
  for (std::int32_t y = 1; y < store->height; ++y) std::memcpy(Row(y), first, rowBytes);
}

void OBitmap::SetColorKey(std::int32_t key) {
  if (key != -1) {
    colorKey = key;
    return;
  }
  if (store->pixels == nullptr || store->width == 0 || store->height == 0) {
    colorKey = -1;
    return;
  }
  const std::uint8_t* p = Row(0);
  // Packed with blue lowest, as DrawKeyed compares it: bytes 0x10, 0x20, 0x30 give 0x302010.
  colorKey = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
}

AlphaPlane* OBitmap::CreateAlphaPlane(std::size_t bytes) {
  FreeAlphaPlane();
  // The plane belongs to the store, so every sharing handle sees it. If this yields null, Draw
  // uses the colour key instead.
  store->alphaPlane = new (std::nothrow) AlphaPlane[bytes];
  return store->alphaPlane;
}

void OBitmap::FreeAlphaPlane() {
  delete[] store->alphaPlane;
  store->alphaPlane = nullptr;
}

std::uint8_t* OBitmap::Pixels() {
  FlushDrawing();
  return store->pixels;
}

}  // namespace charveil

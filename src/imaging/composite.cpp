// OBitmap::Draw: compositing one surface into another through its colour key
// or its opacity plane.
#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/bitmap.h"

namespace charveil {

namespace {

// Pointers to the first pixel of the first span in memory order, and the
// memory distance from one span to the next, for source, target and plane.
struct Spans {
  const std::uint8_t* source;
  std::uint8_t* target;
  const AlphaPlane* plane;
  std::ptrdiff_t sourceStep;
  std::ptrdiff_t targetStep;
  std::ptrdiff_t planeStep;
  std::int64_t rows;
  std::int64_t pixels;
};

void CopyPixel(const std::uint8_t* from, std::uint8_t* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// The fourth byte of the read is padding, the next row or the spare row, all
// inside the section; it is masked off.
void DrawKeyed(const Spans& spans, std::int32_t colorKey) {
  static_assert(std::endian::native == std::endian::little, "the key read assumes little-endian pixels");
  for (std::int64_t r = 0; r < spans.rows; ++r) {
    const std::uint8_t* from = spans.source + r * spans.sourceStep;
    std::uint8_t* to = spans.target + r * spans.targetStep;
    for (std::int64_t i = 0; i < spans.pixels; ++i, from += 3, to += 3) {
      std::uint32_t value;
      std::memcpy(&value, from, sizeof value);
      if (static_cast<std::int32_t>(value & 0xFFFFFF) != colorKey) CopyPixel(from, to);
    }
  }
}

// Plane byte a weighs the target: t' = s + floor((t - s) * a / 256).
void DrawBlended(const Spans& spans) {
  for (std::int64_t r = 0; r < spans.rows; ++r) {
    const std::uint8_t* from = spans.source + r * spans.sourceStep;
    std::uint8_t* to = spans.target + r * spans.targetStep;
    const AlphaPlane* weight = spans.plane + r * spans.planeStep;
    for (std::int64_t i = 0; i < spans.pixels; ++i, from += 3, to += 3) {
      const std::int32_t a = weight[i];
      if (a == 0) {
        CopyPixel(from, to);
      } else if (a != 255) {
        for (int c = 0; c < 3; ++c) {
          const std::int32_t s = from[c];
          to[c] = static_cast<std::uint8_t>(s + (((to[c] - s) * a) >> 8));
        }
      }
    }
  }
}

}  // namespace

void OBitmap::Draw(const OBitmap* source, std::int32_t x, std::int32_t y, const Rect* sourceRect) {
  if (source == nullptr) return;
  const PixelStore& from = *source->store;
  const PixelStore& to = *store;
  if (from.dib == nullptr || from.pixels == nullptr || to.pixels == nullptr) return;
  if (x >= to.width || y >= to.height) return;

  // Source window, inclusive, in 64 bits so that no rectangle can overflow.
  std::int64_t sx0 = 0;
  std::int64_t sx1 = std::int64_t{from.width} - 1;
  std::int64_t sy0 = 0;
  std::int64_t sy1 = std::int64_t{from.height} - 1;
  if (sourceRect != nullptr) {
    sx0 = std::max<std::int64_t>(sourceRect->left, 0);
    sx1 = std::min<std::int64_t>(sx1, std::int64_t{sourceRect->right} - 1);
    if (sx0 > sx1) return;
    sy0 = std::max<std::int64_t>(sourceRect->top, 0);
    sy1 = std::min<std::int64_t>(sy1, std::int64_t{sourceRect->bottom} - 1);
    if (sy0 > sy1) return;
  }
  // Target window, inclusive.
  const std::int64_t dx0 = std::max<std::int64_t>(sx0 + x, 0);
  const std::int64_t dx1 = std::min<std::int64_t>(sx1 + x, std::int64_t{to.width} - 1);
  if (dx1 < dx0) return;
  const std::int64_t dy0 = std::max<std::int64_t>(sy0 + y, 0);
  const std::int64_t dy1 = std::min<std::int64_t>(sy1 + y, std::int64_t{to.height} - 1);
  if (dy1 < dy0) return;

  AddDamage({static_cast<std::int32_t>(dx0), static_cast<std::int32_t>(dy0), static_cast<std::int32_t>(dx1 + 1),
             static_cast<std::int32_t>(dy1 + 1)});

  // Spans are taken in memory order: the window row lowest in memory first.
  const auto firstRow = static_cast<std::int32_t>(RowsBottomUp ? dy1 : dy0);
  const auto firstSourceRow = static_cast<std::int32_t>(firstRow - std::int64_t{y});
  const auto firstSourceColumn = dx0 - x;
  const std::ptrdiff_t direction = RowsBottomUp ? -1 : 1;
  Spans spans{};
  spans.source = RowAddress(from.pixels, from.stride, from.height, firstSourceRow) + 3 * firstSourceColumn;
  spans.target = RowAddress(to.pixels, to.stride, to.height, firstRow) + 3 * dx0;
  spans.sourceStep = direction * RowStep(from.stride);
  spans.targetStep = direction * RowStep(to.stride);
  spans.rows = dy1 - dy0 + 1;
  spans.pixels = dx1 - dx0 + 1;
  if (from.alphaPlane != nullptr) {
    spans.plane = RowAddress(from.alphaPlane, from.width, from.height, firstSourceRow) + firstSourceColumn;
    spans.planeStep = direction * RowStep(from.width);
    DrawBlended(spans);
  } else {
    DrawKeyed(spans, source->colorKey);
  }
}

}  // namespace charveil

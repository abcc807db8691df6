// Pixel sections in plain memory.
//
// Implements imaging/pixel_section.h everywhere but Windows. The
// handle is the allocation itself; there is never pending drawing to flush.
#include "imaging/pixel_section.h"

#include <cstdlib>
#include <limits>

namespace charveil {

PixelSection CreatePixelSection(std::int32_t width, std::int32_t signedHeight) {
  if (width <= 0 || signedHeight == 0 || signedHeight == std::numeric_limits<std::int32_t>::min()) {
    return {};
  }
  const std::uint64_t rows = static_cast<std::uint64_t>(signedHeight < 0 ? -std::int64_t{signedHeight} : signedHeight);
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * 24 + 31) & ~std::uint64_t{31}) / 8;
  if (stride > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return {};
  const std::uint64_t bytes = stride * rows;
  if (bytes > std::numeric_limits<std::size_t>::max() / 2) return {};
  void* memory = std::calloc(static_cast<std::size_t>(bytes), 1);
  if (memory == nullptr) return {};
  return {memory, static_cast<std::uint8_t*>(memory)};
}

void FreePixelSection(SectionHandle handle) { std::free(handle); }

void FlushDrawing() {}

}  // namespace charveil

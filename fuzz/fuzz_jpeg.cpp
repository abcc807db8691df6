// JPEG streams from memory into a surface.
#include <cstdint>
#include <limits>

#include "imaging/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // DecodeJpeg takes a signed 32-bit length, so a size that would not survive the cast is turned
  // away.
  if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  charveil::OBitmap bitmap;
  bitmap.DecodeJpeg(data, static_cast<std::int32_t>(size));
  return 0;
}

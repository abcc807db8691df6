// OBitmap::DecodeJpeg: a JPEG stream in memory decoded into the surface.
#include <cstring>

#include "imaging/bitmap.h"
#include "imaging/jpeg_source.h"

namespace charveil {

namespace {

bool PrepareSurface(void* context, std::int32_t width, std::int32_t height) {
  return static_cast<OBitmap*>(context)->Allocate(width, height, -1);
}

// Copies one RGB line into image row y, turning it into the surface's
// blue, green, red order.
void CopyLine(void* context, const std::uint8_t* rgb, std::int32_t y) {
  const OBitmap* surface = static_cast<OBitmap*>(context);
  std::uint8_t* row = surface->Row(y);
  const std::size_t bytes = std::size_t{3} * static_cast<std::size_t>(surface->width());
  std::memcpy(row, rgb, bytes);
  for (std::size_t i = 0; i < bytes; i += 3) {
    const std::uint8_t red = row[i];
    row[i] = row[i + 2];
    row[i + 2] = red;
  }
}

}  // namespace

bool OBitmap::DecodeJpeg(const std::uint8_t* data, std::int32_t length, const char* name, JpegChecks* checks) {
  if (data == nullptr || length <= 0) return false;
  JpegInput input;
  input.data = data;
  input.length = length;
  input.name = name;
  input.checks = checks;
  const JpegSink sink{PrepareSurface, CopyLine, this};
  return DecodeJpegSequence(input, sink);
}

}  // namespace charveil

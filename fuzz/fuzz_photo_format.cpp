// The photo format from the first bytes, and the sizes in WebP and HEIF
// headers.
#include <cstdint>

#include "common/photo_decode_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const charveil::tools::PhotoFormat* format = charveil::tools::SniffPhotoFormat(data, size);
  if (format == nullptr) return 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (charveil::tools::ReadHeaderSize(*format, data, size, &width, &height) &&
      (width < 0 || height < 0 || width > 0xFFFFFFFFll || height > 0xFFFFFFFFll)) {
    __builtin_trap();
  }
  return 0;
}

// PNG and JPEG images as the tools read them, within small limits so that a
// header's claimed size costs no more than the fuzzer allows; and PNG photos
// as a conversion reads them, their rows streamed through the resampler to a
// part and a size taken from the photo's own.
#include <png.h>

#include "common/image.h"
#include "common/photo_decode.h"
#include "file_input.h"

namespace {

bool Planned(std::int32_t width, std::int32_t height, charveil::tools::PhotoShrink* shrink, std::string* error) {
  if (std::int64_t{width} * height > std::int64_t{4} << 20) {
    *error = "over the fuzzer's limit";
    return false;
  }
  // Shrinking or growing, uneven, from a part that leaves some rows and
  // columns out.
  shrink->part = {width / 4, height / 5, width - width / 4, height - height / 5};
  shrink->width = width % 17 + 1;
  shrink->height = height % 13 + 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const charveil::fuzzing::FileInput input(data, size);
  charveil::tools::ImageLimits limits;
  limits.maxWidth = 4096;
  limits.maxHeight = 4096;
  limits.maxPixels = 4 << 20;
  charveil::RgbaImage image;
  std::string error;
  if (charveil::tools::ReadImage(input.path(), &image, &error, limits) &&
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    __builtin_trap();
  }
  if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) {
    charveil::tools::PhotoRequest request;
    request.plan = Planned;
    if (charveil::tools::DecodePhoto(input.path(), request, &image, &error) &&
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
      __builtin_trap();
    }
  }
  return 0;
}

// PNG and JPEG images as the tools read them, within small limits so that a
// header's claimed size costs no more than the fuzzer allows.
#include "common/image.h"
#include "file_input.h"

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
  return 0;
}

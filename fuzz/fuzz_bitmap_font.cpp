// Console fonts: PSF 1 and PSF 2 from memory, and from a file, which may be
// gzip compressed.
#include <vector>

#include "common/bitmap_font.h"
#include "file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  charveil::tools::BitmapFont font;
  std::string error;
  if (charveil::tools::ParseBitmapFont(std::vector<std::uint8_t>(data, data + size), &font, &error) &&
      font.ink.size() != static_cast<std::size_t>(font.glyphCount) * font.width * font.height) {
    __builtin_trap();
  }
  const charveil::fuzzing::FileInput input(data, size);
  charveil::tools::BitmapFont fromFile;
  charveil::tools::ReadBitmapFont(input.path(), &fromFile, &error);
  return 0;
}

// Font files: loading, then drawing every glyph into a small target.
#include "art/font.h"
#include "file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  charveil::fuzzing::FileInput input(data, size);
  charveil::OFnt font;
  if (font.LoadFont(input.path())) {
    charveil::OBitmap target;
    target.Allocate(64, 48, 0);
    for (int code = 0; code < 256; ++code) font.DrawGlyph(target, code % 7 * 9, code % 5 * 9, code, 1, 2, 3);
  }
  return 0;
}

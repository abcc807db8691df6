// Picture files: loading, resetting and one step of every effect, drawn with
// a small font into a target smaller than the largest picture.
#include <string>
#include <vector>

#include "art/effects.h"
#include "common/font_file.h"
#include "file_input.h"

namespace {

// A 4 x 6 font whose every glyph is a frame of ink.
std::vector<std::uint8_t> FrameFont() {
  charveil::tools::FontContent content;
  content.glyphWidth = 4;
  content.glyphHeight = 6;
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 4; ++x) content.ink.push_back(x == 0 || y == 0 || x == 3 || y == 5);
    }
  }
  std::string error;
  return charveil::tools::BuildFontFile(content, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  charveil::fuzzing::FileInput input(data, size);
  charveil::OImg picture;
  picture.LoadPicture(input.path());
  const std::vector<std::uint8_t> fontBytes = FrameFont();
  charveil::fuzzing::FileInput fontFile(fontBytes.data(), fontBytes.size());
  charveil::OFnt font;
  font.LoadFont(fontFile.path());
  charveil::OBitmap target;
  target.Allocate(320, 200, 0);
  charveil::RevealContext context;
  for (int effect = 0; effect < charveil::kEffectCount; ++effect) {
    charveil::ResetReveal(picture, context.random);
    charveil::Step(effect, picture, target, font, context);
  }
  return 0;
}

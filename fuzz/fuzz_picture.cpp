// Picture files: loading, resetting and one step of every effect.
#include "art/effects.h"
#include "file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  charveil::fuzzing::FileInput input(data, size);
  charveil::OImg picture;
  picture.LoadPicture(input.path());
  charveil::OFnt font;
  font.glyphWidth = 4;
  font.glyphHeight = 6;
  font.strip->Allocate(64, 96, 0xFFFFFF);
  charveil::OBitmap target;
  target.Allocate(320, 200, 0);
  charveil::RevealContext context;
  for (int effect = 0; effect < charveil::kEffectCount; ++effect) {
    charveil::ResetReveal(picture, context.random);
    charveil::Step(effect, picture, target, font, context);
  }
  return 0;
}

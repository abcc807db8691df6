/*
 * Builds picture contents in memory. Cells run row by row, each with one glyph byte and three
 * colour bytes, so the 3 x 2 letter picture has 6 glyphs and 18 colour bytes. The misfits are made
 * with the same builders, two of them by shortening a good letter picture.
 */
#include "support/picture_contents.h"

namespace charveil::testing {

PictureContent LetterPicture() {
  PictureContent content;
  content.kind = 7;
  content.extraWord1 = -12345;
  content.extraWord2 = 321;
  content.width = 3;
  content.height = 2;
  content.glyphs = {'A', 'B', 'C', 'D', 'E', 'F'};
  content.colors = {250, 10, 10, 10, 250, 10, 10, 10, 250, 240, 240, 20, 20, 240, 240, 128, 128, 128};
  return content;
}

PictureContent GradientPicture(std::int32_t width, std::int32_t height) {
  PictureContent content;
  content.width = width;
  content.height = height;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // The cast wraps at 256, so in the 257-column picture the last cell has glyph 0 again.
      content.glyphs.push_back(static_cast<std::uint8_t>(y * width + x));
      content.colors.push_back(static_cast<std::uint8_t>(x * 6));
      content.colors.push_back(static_cast<std::uint8_t>(y * 6));
      content.colors.push_back(static_cast<std::uint8_t>(x * y));
    }
  }
  return content;
}

std::vector<MisfitContent> MisfitPictureContents() {
  PictureContent fewGlyphs = LetterPicture();
  fewGlyphs.glyphs.pop_back();
  PictureContent fewColours = LetterPicture();
  // Six cells need 18 bytes; this is one short.
  fewColours.colors.resize(17);
  return {{"257 columns", GradientPicture(257, 1)},
          {"no cells", {}},
          {"five glyphs", fewGlyphs},
          {"17 colour bytes", fewColours}};
}

}  // namespace charveil::testing

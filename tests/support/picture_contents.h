// Picture contents for the tests of the picture reader and writer: a small
// letter picture, gradients, and contents that do not make a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/picture_content.h"

namespace charveil::testing {

// W = 3, H = 2, glyphs 'A'..'F', six clearly different colours, header words
// that are not zero.
PictureContent LetterPicture();

// W x H cells, glyph i = i, colours a gradient (enough scan data to cut).
PictureContent GradientPicture(std::int32_t width, std::int32_t height);

// Contents neither the writer nor a picture object may take: too wide, no
// cells, too few glyphs, too few colour bytes.
struct MisfitContent {
  std::string name;
  PictureContent content;
};
std::vector<MisfitContent> MisfitPictureContents();

}  // namespace charveil::testing

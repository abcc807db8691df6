// Pictures of the whole screen: a converted picture set in the middle of the
// screen's grid of cells, with blank black cells around it.
#pragma once

#include <cstdint>

#include "art/picture_content.h"
#include "convert/converter.h"

namespace charveil {

// The cells of glyphWidth x glyphHeight that cover the 1024 x 768 screen
// (at most 256 a side): 128 x 64 for 8 x 12 glyphs. Glyphs of at most the
// screen's size.
GridSize ScreenGrid(std::int32_t glyphWidth, std::int32_t glyphHeight);

// `picture` centred in a picture of `screen`
// cells; the cells around it blank (a space in black). An odd margin puts
// the extra cell after the picture. A picture larger than `screen` is
// returned as it is.
PictureContent CentredOnScreen(const PictureContent& picture, GridSize screen);

}  // namespace charveil

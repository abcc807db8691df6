// Pictures of the whole screen: a converted picture set in the middle of the
// screen's grid of cells, with blank black cells around it.
#pragma once

#include <cstdint>

#include "art/picture_content.h"
#include "convert/converter.h"
#include "imaging/pixel_rect.h"
#include "imaging/rgba_image.h"

namespace charveil {

// The cells of glyphWidth x glyphHeight that cover a screen of screenWidth
// x screenHeight pixels (at most 256 a side): 128 x 64 for 8 x 12 glyphs on
// 1024 x 768. Glyphs of at most the screen's size.
GridSize ScreenGrid(std::int32_t glyphWidth, std::int32_t glyphHeight, std::int32_t screenWidth,
                    std::int32_t screenHeight);

// The part of an image of imageWidth x imageHeight pixels that covers a grid
// of `screen` cells of glyphWidth x glyphHeight: the image cut evenly at two
// sides to the grid's shape. False (the image is to be fitted instead) when
// that would cut more than a quarter of its area, or a size is not positive.
bool CoverPart(std::int32_t imageWidth, std::int32_t imageHeight, GridSize screen, std::int32_t glyphWidth,
               std::int32_t glyphHeight, PixelRect* part);

// `picture` centred in a picture of `screen`
// cells; the cells around it blank (a space in black). An odd margin puts
// the extra cell after the picture. A picture larger than `screen` is
// returned as it is.
PictureContent CentredOnScreen(const PictureContent& picture, GridSize screen);

}  // namespace charveil

// Centring a picture in the screen's grid.
#include "convert/screen_picture.h"

#include <algorithm>
#include <cstring>

namespace charveil {

// Three steps of fitting pictures to a screen, all in integer arithmetic. ScreenGrid turns a
// screen size in pixels into a grid of cells; CoverPart uses such a grid to choose which part of
// an image fills it, or reports that too much would be cut; CentredOnScreen works after
// conversion, setting a picture smaller than the grid amid blank cells. Nothing is shared between
// them but the grid passed in.
GridSize ScreenGrid(std::int32_t glyphWidth, std::int32_t glyphHeight, std::int32_t screenWidth,
                    std::int32_t screenHeight) {
  return {std::min(kPictureMaxSide, screenWidth / glyphWidth), std::min(kPictureMaxSide, screenHeight / glyphHeight)};
}

bool CoverPart(std::int32_t imageWidth, std::int32_t imageHeight, GridSize screen, std::int32_t glyphWidth,
               std::int32_t glyphHeight, PixelRect* part) {
  if (imageWidth <= 0 || imageHeight <= 0 || screen.columns <= 0 || screen.rows <= 0 || glyphWidth <= 0 ||
      glyphHeight <= 0) {
    return false;
  }
  // Compared in 64-bit products: the image is wider than the grid when iw / ih > gw / gh.
  const std::int64_t gridWidth = std::int64_t{screen.columns} * glyphWidth;
  const std::int64_t gridHeight = std::int64_t{screen.rows} * glyphHeight;
  std::int64_t keptWidth = imageWidth;
  std::int64_t keptHeight = imageHeight;
  if (std::int64_t{imageWidth} * gridHeight > gridWidth * imageHeight) {
    // A 1600 x 900 image on a 1024 x 768 grid keeps (900 * 1024 + 384) / 768 = 1200 columns, just
    // within the quarter allowed, from column 200 on. Half the divisor is added to round to
    // nearest.
    keptWidth = std::max<std::int64_t>(1, (std::int64_t{imageHeight} * gridWidth + gridHeight / 2) / gridHeight);
  } else {
    keptHeight = std::max<std::int64_t>(1, (std::int64_t{imageWidth} * gridHeight + gridWidth / 2) / gridWidth);
  }
  // At most a quarter cut: kept / whole >= 3 / 4 on the side that is cut.
  if (4 * keptWidth < 3 * std::int64_t{imageWidth} || 4 * keptHeight < 3 * std::int64_t{imageHeight}) return false;
  *part = {static_cast<std::int32_t>((imageWidth - keptWidth) / 2), static_cast<std::int32_t>((imageHeight - keptHeight) / 2),
           static_cast<std::int32_t>(keptWidth), static_cast<std::int32_t>(keptHeight)};
  return true;
}

PictureContent CentredOnScreen(const PictureContent& picture, GridSize screen) {
  // One side too large is enough to return the picture unchanged; below, both margins are
  // therefore at least 0.
  if (picture.width > screen.columns || picture.height > screen.rows) return picture;
  PictureContent full = picture;
  full.width = screen.columns;
  full.height = screen.rows;
  const std::size_t cells = static_cast<std::size_t>(screen.columns) * screen.rows;
  full.glyphs.assign(cells, ' ');
  full.colors.assign(cells * 3, 0);
  // A picture 101 wide on 128 columns gets 13 cells before it and 14 after.
  const std::int32_t left = (screen.columns - picture.width) / 2;
  const std::int32_t top = (screen.rows - picture.height) / 2;
  for (std::int32_t row = 0; row < picture.height; ++row) {
    const std::size_t from = static_cast<std::size_t>(row) * picture.width;
    const std::size_t to = static_cast<std::size_t>(top + row) * screen.columns + left;
    std::memcpy(&full.glyphs[to], &picture.glyphs[from], picture.width);
    std::memcpy(&full.colors[to * 3], &picture.colors[from * 3], static_cast<std::size_t>(picture.width) * 3);
  }
  return full;
}

}  // namespace charveil

// Centring a picture in the screen's grid.
#include "convert/screen_picture.h"

#include <algorithm>
#include <cstring>

namespace charveil {

GridSize ScreenGrid(std::int32_t glyphWidth, std::int32_t glyphHeight) {
  // The divisions round down, so a strip narrower than one glyph can stay uncovered: 9-pixel
  // glyphs give 1024 / 9 = 113 columns and leave 7 pixels. Both glyph sizes must be non-zero.
  return {std::min(kPictureMaxSide, kScreenWidth / glyphWidth), std::min(kPictureMaxSide, kScreenHeight / glyphHeight)};
}

PictureContent CentredOnScreen(const PictureContent& picture, GridSize screen) {
  // One side too large is enough to give up; past this test both margins are zero or more, so the
  // row copies below stay inside the grid.
  if (picture.width > screen.columns || picture.height > screen.rows) return picture;
  PictureContent full = picture;
  full.width = screen.columns;
  full.height = screen.rows;
  const std::size_t cells = static_cast<std::size_t>(screen.columns) * screen.rows;
  full.glyphs.assign(cells, ' ');
  full.colors.assign(cells * 3, 0);
  // Halving rounds down: 101 columns in 128 leave 27, 13 before and 14 after.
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

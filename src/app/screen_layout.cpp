// The screen's layout: the scale rule and the grid.
#include "app/screen_layout.h"

#include <algorithm>

#include "art/picture_content.h"

namespace charveil {

// Fits a grid of character cells to the display and centres pictures on it. LayOutScreen first
// prepares the fixed screen's grid and returns that whenever a larger one is not wanted or not
// possible. Otherwise it picks a whole-number scale, from which mode() and Place then follow.
platform::DisplayMode ScreenLayout::mode() const {
  // The fixed screen's mode is 16-bit, as the pictures' colours were chosen for; the display's own mode keeps
  // its depth.
  return fixed() ? platform::DisplayMode{width, height, 16, 0} : platform::DisplayMode{width, height, 0, scale};
}

void ScreenLayout::Place(OImg& picture) const {
  picture.originX = CentreX(picture.width * cellWidth);
  picture.originY = CentreY(picture.height * cellHeight);
}

ScreenLayout LayOutScreen(std::int32_t displayWidth, std::int32_t displayHeight, std::int32_t cellWidth,
                          std::int32_t cellHeight, bool fixedScreen) {
  ScreenLayout layout;
  const bool usable = cellWidth > 0 && cellHeight > 0;
  layout.cellWidth = cellWidth;
  layout.cellHeight = cellHeight;
  if (usable) {
    layout.columns = std::min(kPictureMaxSide, kFixedScreenWidth / cellWidth);
    layout.rows = std::min(kPictureMaxSide, kFixedScreenHeight / cellHeight);
  }
  if (fixedScreen || !usable || displayWidth < kFixedScreenWidth || displayHeight < kFixedScreenHeight ||
      (displayWidth == kFixedScreenWidth && displayHeight == kFixedScreenHeight)) {
    return layout;
  }
  // The tighter side decides: 3840 x 2160 gives min(3, 2) = 2. The loop below raises the scale
  // further while either side would exceed kPictureMaxSide cells.
  std::int32_t scale = std::max(1, std::min(displayWidth / kFixedScreenWidth, displayHeight / kFixedScreenHeight));
  while (displayWidth / (cellWidth * scale) > kPictureMaxSide || displayHeight / (cellHeight * scale) > kPictureMaxSide) {
    ++scale;
  }
  const std::int32_t columns = displayWidth / (cellWidth * scale);
  const std::int32_t rows = displayHeight / (cellHeight * scale);
  if (columns < 1 || rows < 1) return layout;
  layout.scale = scale;
  layout.columns = columns;
  layout.rows = rows;
  // The size is in unscaled pixels and whole cells: at scale 2, 213 columns of 9 pixels make 1917,
  // not 1920.
  layout.width = columns * cellWidth;
  layout.height = rows * cellHeight;
  return layout;
}

}  // namespace charveil

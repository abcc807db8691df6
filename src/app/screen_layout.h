// ScreenLayout: the size of the screen the show draws, its grid of cells and the scale the display shows it at.
#pragma once

#include <cstdint>

#include "art/picture.h"
#include "platform/platform.h"

namespace charveil {

// The fixed screen: the size the bundled pictures and the intro are composed for, and the whole screen with
// --screen 1024x768, in a window smaller than it, and where the display's size is not known.
inline constexpr std::int32_t kFixedScreenWidth = 1024;
inline constexpr std::int32_t kFixedScreenHeight = 768;

struct ScreenLayout {
  std::int32_t width = kFixedScreenWidth;  // the back buffer, in pixels
  std::int32_t height = kFixedScreenHeight;
  // As DisplayMode::scale: 0 for the fixed screen (a mode change, or fitted into the window), else the
  // whole-number factor the display's own mode shows the screen at.
  std::int32_t scale = 0;
  std::int32_t columns = 0;  // the grid of cells that covers the screen, which photos are converted for
  std::int32_t rows = 0;
  std::int32_t cellWidth = 0;  // the font's cell, in pixels
  std::int32_t cellHeight = 0;

  bool fixed() const { return scale == 0; }
  platform::DisplayMode mode() const;
  // Where a block of `blockWidth` x `blockHeight` pixels composed for the fixed screen goes: at the top left
  // of the fixed screen, else centred (cut evenly at the sides when larger than the screen).
  std::int32_t CentreX(std::int32_t blockWidth) const { return fixed() ? 0 : (width - blockWidth) / 2; }
  std::int32_t CentreY(std::int32_t blockHeight) const { return fixed() ? 0 : (height - blockHeight) / 2; }
  // Sets where the reveal draws `picture`: centred as above, by its cells.
  void Place(OImg& picture) const;

  bool operator==(const ScreenLayout&) const = default;
};

// The layout for a display of `displayWidth` x `displayHeight` pixels (0 or less: not known) and cells of
// `cellWidth` x `cellHeight` pixels. The fixed screen when `fixedScreen` is asked for, when the display is
// not known, smaller than the fixed screen or exactly its size, or when the cells are not positive; else the
// display's own mode, in which every glyph pixel is an s x s block and the grid is
// floor(W / (cellWidth s)) x floor(H / (cellHeight s)) cells, the rest black, split evenly. The scale s is
// the largest whole number at which the screen still holds the fixed screen's 1024 x 768 (so the bundled
// pictures and the intro are whole and their glyphs at least as large as on the fixed screen), raised
// where needed until the grid is at most 256 cells a side (the picture format's limit).
ScreenLayout LayOutScreen(std::int32_t displayWidth, std::int32_t displayHeight, std::int32_t cellWidth,
                          std::int32_t cellHeight, bool fixedScreen);

}  // namespace charveil

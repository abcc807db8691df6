// The reveal state of a picture: reset, cell marking and drawing.
#include "art/reveal.h"

#include <utility>

namespace charveil {

namespace {

// Fisher-Yates from the top down, with the show's scaling rule for the
// index, over the first `count` entries of `order`.
void ShuffleOrder(std::int32_t* order, std::int32_t count, SharedRandom& random) {
  // Refilling with 0..count-1 first makes the result depend on the generator's state alone, not on
  // the order an earlier reveal left. A count of 0 or 1 draws no number.
  for (std::int32_t i = 0; i < count; ++i) order[i] = i;
  for (std::int32_t n = count - 1; n >= 1; --n) {
    // k lies in 0..n, and k = n, which leaves the entry in place, needs a draw of 32767. For n =
    // 79 a draw of 16384 gives k = 39.
    const std::int32_t k = ScaleRandom(random.Next(), n);
    std::swap(order[k], order[n]);
  }
}

}  // namespace

CellGrid RevealGrid(const OImg& picture) {
  if (picture.cells == nullptr || picture.width < 1 || picture.height < 1 || picture.width > OImg::kMaxSide ||
      picture.height > OImg::kMaxSide) {
    return {};
  }
  return {picture.width, picture.height};
}

void ResetReveal(OImg& picture, SharedRandom& random) {
  picture.scatterCount = 512;
  picture.progress = 0;
  picture.phaseOneDone = 0;
  picture.complete = 0;
  picture.shownCount = 0;
  picture.drawnCount = 0;
  const CellGrid grid = RevealGrid(picture);
  // A picture that RevealGrid rejects gives 0 here, so only its counters are reset: no cell is
  // touched and the generator does not move.
  const std::int32_t cellCount = grid.width * grid.height;
  for (std::int32_t i = 0; i < cellCount; ++i) picture.cells[i].state = 0;
  // Both shuffles draw from the same generator, so swapping these calls would change both orders
  // for a given seed.
  ShuffleOrder(picture.columnOrder, grid.width, random);
  ShuffleOrder(picture.rowOrder, grid.height, random);
}

void MarkCell(OImg& picture, std::int32_t row, std::int32_t column) {
  const CellGrid grid = RevealGrid(picture);
  if (row < 0 || row >= grid.height || column < 0 || column >= grid.width) return;
  const std::int32_t index = row * grid.width + column;
  ArtCell& cell = picture.cells[index];
  if (cell.state == 1) return;
  cell.state = 1;
  // Each cell joins once per record, so the record never holds more than
  // the cells; the bound keeps it so even if states were changed by hand.
  if (picture.shownCount < grid.width * grid.height) {
    // Entries stand in marking order, and DrawNewlyShownCells splits each index with the same grid
    // width to get the row and column back.
    picture.shownCells[picture.shownCount++] = static_cast<std::uint16_t>(index);
  }
}

void DrawShownCells(const OImg& picture, OBitmap& target, const OFnt& font) {
  const CellGrid grid = RevealGrid(picture);
  const std::int32_t glyphWidth = font.glyphWidth;
  const std::int32_t glyphHeight = font.glyphHeight;
  const std::int32_t targetWidth = target.width();
  const std::int32_t targetHeight = target.height();
  for (std::int32_t row = 0; row < grid.height; ++row) {
    const std::int32_t y = picture.originY + row * glyphHeight;
    // Rows only move down, so the first one below the target ends the loop, while one above it is
    // merely skipped. With originY -20 and glyphs 16 high, row 0 is skipped and row 1, at -4, is
    // drawn clipped.
    if (y >= targetHeight) break;
    if (y + glyphHeight <= 0) continue;
    const ArtCell* cell = picture.cells + row * grid.width;
    for (std::int32_t column = 0; column < grid.width; ++column, ++cell) {
      const std::int32_t x = picture.originX + column * glyphWidth;
      if (x >= targetWidth) break;
      if (cell->state == 1 && x + glyphWidth > 0) {
        font.DrawGlyph(target, x, y, cell->glyph, cell->red, cell->green, cell->blue);
      }
    }
  }
}

void DrawNewlyShownCells(OImg& picture, OBitmap& target, const OFnt& font) {
  const CellGrid grid = RevealGrid(picture);
  const std::int32_t cellCount = grid.width * grid.height;
  const std::int32_t targetWidth = target.width();
  const std::int32_t targetHeight = target.height();
  // The cursor lives in the picture and moves on for skipped cells too, so a cell off the target
  // counts as drawn and is not tried again. After a change of origin, DrawShownCells is the call
  // that paints everything.
  for (; picture.drawnCount < picture.shownCount; ++picture.drawnCount) {
    const std::int32_t index = picture.shownCells[picture.drawnCount];
    // This also guards the divisions below: a 0 x 0 grid has cellCount 0, so no index gets as far
    // as a division by its width.
    if (index >= cellCount) continue;
    const ArtCell& cell = picture.cells[index];
    // With a grid 80 wide, index 165 is column 5 of row 2.
    const std::int32_t x = picture.originX + index % grid.width * font.glyphWidth;
    const std::int32_t y = picture.originY + index / grid.width * font.glyphHeight;
    if (cell.state == 1 && x < targetWidth && y < targetHeight && x + font.glyphWidth > 0 &&
        y + font.glyphHeight > 0) {
      font.DrawGlyph(target, x, y, cell.glyph, cell.red, cell.green, cell.blue);
    }
  }
}

bool RevealSettled(const OImg& picture) {
  const CellGrid grid = RevealGrid(picture);
  // MarkCell records a cell only once, so a full count means that every cell was marked. An empty
  // grid is settled as soon as it is reset.
  return picture.shownCount == grid.width * grid.height && picture.drawnCount == picture.shownCount;
}

}  // namespace charveil

// The reveal machinery every effect shares: the reset of a picture's reveal
// state, the marking of single cells and the drawing of every shown cell.
//
// RevealContext holds what lives beyond one picture: the shared random
// generator and the random effect's tick counter. The schedule owns it.
#pragma once

#include <cstdint>

#include "art/font.h"
#include "art/picture.h"
#include "art/random.h"
#include "imaging/bitmap.h"

namespace charveil {

struct RevealContext {
  SharedRandom random;
  std::int32_t scatterTicks = 0;  // RandomScatter's counter; ResetReveal leaves it alone
};

// The cell grid a reveal works on. A picture without cells, or with a side
// outside 1..OImg::kMaxSide, has nothing to reveal and counts as 0 x 0, so no
// effect reads its orders or cells beyond what exists.
struct CellGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
};
CellGrid RevealGrid(const OImg& picture);

// Hides every cell, clears the flags and progress, sets scatterCount to 512,
// starts a new record of shown and drawn cells, and shuffles the column
// order, then the row order, drawing W - 1 + H - 1 numbers from `random`.
void ResetReveal(OImg& picture, SharedRandom& random);
// Shows cell (row, column); positions outside the picture are ignored. A
// cell that was hidden joins the record of shown cells.
void MarkCell(OImg& picture, std::int32_t row, std::int32_t column);
// Paints every shown cell at (column x glyphWidth, row x glyphHeight) from
// the picture's origin. Cells that lie wholly outside the target are
// skipped; the font clips the rest, so nothing outside the target is written. Hidden
// cells leave the target as it was. Allocates nothing.
void DrawShownCells(const OImg& picture, OBitmap& target, const OFnt& font);
// Paints, the same way, only the cells shown since the previous call (or
// since ResetReveal) and counts them as drawn. Cells are painted into
// separate rectangles, so as long as nothing else writes over the picture,
// the target ends up exactly as DrawShownCells would leave it.
void DrawNewlyShownCells(OImg& picture, OBitmap& target, const OFnt& font);
// Whether every cell of the picture is shown and drawn: no step of any
// effect can change what the picture left on its target any more.
bool RevealSettled(const OImg& picture);

}  // namespace charveil

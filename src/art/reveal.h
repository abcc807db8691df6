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
  std::int32_t scatterTicks = 0;
};

void ResetReveal(OImg& picture, SharedRandom& random);
// Shows cell (row, column); positions outside the picture are ignored.
void MarkCell(OImg& picture, std::int32_t row, std::int32_t column);
void DrawShownCells(const OImg& picture, OBitmap& target, const OFnt& font);

}  // namespace charveil

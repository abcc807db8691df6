// The twelve reveal effects. Each step marks cells by the effect's own rule,
// then draws the cells that became shown; the picture's phaseOneDone and
// complete flags tell the caller when the effect has finished.
#pragma once

#include <cstdint>

#include "art/reveal.h"

namespace charveil {

enum RevealEffect : std::int32_t {
  RandomScatter = 0,
  InterlacedRows = 1,
  ZipperColumns = 2,
  VerticalBlinds = 3,
  ShuffledColumns = 4,
  RowsToMiddle = 5,
  ClosingFrame = 6,
  HorizontalBlinds = 7,
  DiagonalWipes = 8,
  InterlacedColumns = 9,
  Staircases = 10,
  ShuffledRows = 11,
};

inline constexpr std::int32_t kEffectCount = 12;

// The marking half of a step of effect number `effect` (0..11; other
// numbers do nothing).
void MarkCells(std::int32_t effect, OImg& picture, RevealContext& context);
// One step: MarkCells, then DrawNewlyShownCells. The cells drawn by earlier
// steps since ResetReveal are taken to be on `target` still, so every step
// of a reveal goes to the same target, which nothing else writes over the
// picture in between; it then holds exactly the shown cells over its
// earlier content, as if every shown cell were drawn on every step.
void Step(std::int32_t effect, OImg& picture, OBitmap& target, const OFnt& font, RevealContext& context);

}  // namespace charveil

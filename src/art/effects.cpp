// The marking rules of the twelve reveal effects and the step that runs one
// of them and draws the picture.
//
// Each rule sees W and H through the picture's cell grid and P through
// picture.progress. A rule marks nothing once its effect has finished
// (phaseOneDone for one-phase effects, complete for the two-phase ones);
// RandomScatter alone marks on every step.
#include "art/effects.h"

#include <algorithm>
#include <limits>

namespace charveil {

namespace {

using MarkRule = void (*)(OImg& picture, CellGrid grid, RevealContext& context);

void MarkRow(OImg& picture, CellGrid grid, std::int32_t row) {
  for (std::int32_t column = 0; column < grid.width; ++column) MarkCell(picture, row, column);
}

void MarkColumn(OImg& picture, CellGrid grid, std::int32_t column) {
  for (std::int32_t row = 0; row < grid.height; ++row) MarkCell(picture, row, column);
}

void SetBothFlags(OImg& picture) {
  picture.phaseOneDone = 1;
  picture.complete = 1;
}

// 0: 512 + 128 k random picks on the k-th step, for as long as it runs.
// scatterTicks belongs to the context, so a run of 50 + 400 steps leaves it
// at 0 for the next picture. Once every cell is shown, a pick changes
// nothing but the shared generator, so the picks left are made as one jump
// of the generator: the hold then costs O(log picks) instead of up to
// 58 000 draws a tick.
void MarkRandomScatter(OImg& picture, CellGrid grid, RevealContext& context) {
  // Saturate rather than overflow on a picture held far beyond its hold.
  if (picture.scatterCount <= std::numeric_limits<std::int32_t>::max() - 128) picture.scatterCount += 128;
  const std::int32_t ticks = context.scatterTicks++;
  if (ticks > 48) {
    SetBothFlags(picture);
    context.scatterTicks = 0;
  }
  const std::int32_t cellCount = grid.width * grid.height;
  if (cellCount == 0) return;
  std::int32_t picks = picture.scatterCount;
  for (; picks > 0 && picture.shownCount < cellCount; --picks) {
    const std::int32_t i = ScaleRandom(context.random.Next(), cellCount - 1);
    MarkCell(picture, i / grid.width, i % grid.width);
  }
  context.random.Skip(static_cast<std::uint64_t>(picks));
}

// 1: even rows from the top down and odd rows from the bottom up, one of each
// per step. The bottom sweep starts at the last odd row: H - 2 for odd H, and
// H - 1 for even H, where starting at H - 2 would repeat the top sweep's rows.
void MarkInterlacedRows(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t h = grid.height;
  const std::int32_t p = picture.progress;
  const std::int32_t lastOddRow = h % 2 == 1 ? h - 2 : h - 1;
  MarkRow(picture, grid, p);
  if (h - p > 1) MarkRow(picture, grid, lastOddRow - p);
  picture.progress = p + 2;
  if (picture.progress > h) SetBothFlags(picture);
}

// 2: even rows fill from the left while the rows below them fill from the right.
void MarkZipperColumns(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t p = picture.progress;
  for (std::int32_t row = 0; row < grid.height; row += 2) {
    MarkCell(picture, row, p);
    if (row + 1 < grid.height) MarkCell(picture, row + 1, grid.width - 1 - p);
  }
  picture.progress = p + 1;
  if (picture.progress > grid.width - 1) SetBothFlags(picture);
}

// 3: strips of 8 columns open from their left edge; the ninth step reaches
// only the first column of the next strip.
void MarkVerticalBlinds(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t p = picture.progress;
  const std::int32_t strips = (grid.width + 7) / 8;
  for (std::int32_t strip = 0; strip < strips; ++strip) MarkColumn(picture, grid, 8 * strip + p);
  picture.progress = p + 1;
  if (picture.progress > 8) SetBothFlags(picture);
}

// Five whole lines (rows or columns) per step, entry P of `order` each,
// until P passes the last of `count` lines.
void MarkShuffledLines(OImg& picture, CellGrid grid, const std::int32_t* order, std::int32_t count,
                       void (*markLine)(OImg&, CellGrid, std::int32_t)) {
  for (std::int32_t sub = 0; sub < 5 && picture.phaseOneDone == 0; ++sub) {
    const std::int32_t p = picture.progress;
    if (p >= 0 && p < count) markLine(picture, grid, order[p]);
    picture.progress = p + 1;
    if (picture.progress > count - 1) SetBothFlags(picture);
  }
}

// 4: five whole columns per step, in the shuffled column order.
void MarkShuffledColumns(OImg& picture, CellGrid grid, RevealContext&) {
  MarkShuffledLines(picture, grid, picture.columnOrder, grid.width, MarkColumn);
}

// 5: one row from the top and one from the bottom per step until they meet.
void MarkRowsToMiddle(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t h = grid.height;
  const std::int32_t p = picture.progress;
  MarkRow(picture, grid, p);
  if (h - p > 1) MarkRow(picture, grid, h - 1 - p);
  picture.progress = p + 1;
  if (picture.progress > h / 2 + 1) SetBothFlags(picture);
}

// 6: rows close in from top and bottom while columns close in from the
// sides; the rows meeting in the middle end it.
void MarkClosingFrame(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t w = grid.width;
  const std::int32_t h = grid.height;
  const std::int32_t p = picture.progress;
  MarkRow(picture, grid, p);
  if (h - p > 1) MarkRow(picture, grid, h - 1 - p);
  if (p < h - 1) {
    const std::int32_t sideRows = std::min(w, h - 1);
    for (std::int32_t row = 0; row < sideRows; ++row) {
      MarkCell(picture, row, p);
      MarkCell(picture, row, w - 1 - p);
    }
  }
  picture.progress = p + 1;
  if (picture.progress >= h / 2 + 1) SetBothFlags(picture);
}

// 7: bands of 6 rows open from their top row; the seventh step reaches only
// the first row of the next band.
void MarkHorizontalBlinds(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t p = picture.progress;
  for (std::int32_t band = 0; band <= grid.height / 6; ++band) {
    if (6 * band + p < grid.height) MarkRow(picture, grid, 6 * band + p);
  }
  picture.progress = p + 1;
  if (picture.progress > 6) SetBothFlags(picture);
}

// 8: anti-diagonals row + column = P - 1 from the top-left corner and
// W + H - 1 - P from the bottom-right one. Phase one grows them up to the
// full height; phase two, which may start in the same step, slides them on.
void MarkDiagonalWipes(OImg& picture, CellGrid grid, RevealContext&) {
  const std::int32_t w = grid.width;
  const std::int32_t h = grid.height;
  if (picture.phaseOneDone == 0) {
    const std::int32_t p = picture.progress;
    for (std::int32_t i = 0; i < p; ++i) {
      MarkCell(picture, i, p - 1 - i);
      MarkCell(picture, h - p + i, w - 1 - i);
    }
    picture.progress = p + 1;
    if (picture.progress > h) picture.phaseOneDone = 1;
  }
  if (picture.complete == 0 && picture.phaseOneDone == 1) {
    const std::int32_t p = picture.progress;
    for (std::int32_t i = 0; i < h; ++i) {
      MarkCell(picture, i, p - 1 - i);
      MarkCell(picture, h - 1 - i, w - p + i);
    }
    picture.progress = p + 1;
    if (picture.progress >= w) picture.complete = 1;
  }
}

// 9: even columns left to right, then odd columns right to left, one per
// step. Phase one runs to the last even column and phase two starts at the
// last odd one: W - 2 and W - 1 for even W; W - 1 and W - 2 for odd W, where
// stopping at W - 2 would leave column W - 1 hidden and show no odd column.
void MarkInterlacedColumns(OImg& picture, CellGrid grid, RevealContext&) {
  const std::int32_t w = grid.width;
  const bool evenWidth = w % 2 == 0;
  if (picture.phaseOneDone == 0) {
    MarkColumn(picture, grid, picture.progress);
    picture.progress += 2;
    if (picture.progress > (evenWidth ? w - 2 : w - 1)) {
      picture.phaseOneDone = 1;
      picture.progress = evenWidth ? w - 1 : w - 2;
    }
  }
  if (picture.complete == 0 && picture.phaseOneDone == 1) {
    MarkColumn(picture, grid, picture.progress);
    picture.progress -= 2;
    if (picture.progress < 0) picture.complete = 1;
  }
}

// 10: column P gains its top cells and column W - 1 - P its bottom ones, so
// one staircase grows from the top-left corner and its mirror image from the
// bottom-right. The upper staircase covers the rows r < c of column c and
// the lower one the rows with H - 1 - r < W - 1 - c; with W <= H that leaves
// the band c <= r <= c + H - W, which the upper staircase then takes too.
void MarkStaircases(OImg& picture, CellGrid grid, RevealContext&) {
  if (picture.phaseOneDone != 0) return;
  const std::int32_t w = grid.width;
  const std::int32_t h = grid.height;
  const std::int32_t p = picture.progress;
  const std::int32_t lower = std::min(p, h);
  const std::int32_t upper = std::min(p + std::max(0, h - w + 1), h);
  for (std::int32_t i = 0; i < upper; ++i) MarkCell(picture, i, p);
  for (std::int32_t i = 0; i < lower; ++i) MarkCell(picture, h - 1 - i, w - 1 - p);
  picture.progress = p + 1;
  if (picture.progress >= w + 1) SetBothFlags(picture);
}

// 11: five whole rows per step, in the shuffled row order.
void MarkShuffledRows(OImg& picture, CellGrid grid, RevealContext&) {
  MarkShuffledLines(picture, grid, picture.rowOrder, grid.height, MarkRow);
}

// Indexed by effect number.
constexpr MarkRule kMarkRules[kEffectCount] = {
    MarkRandomScatter,      // 0
    MarkInterlacedRows,     // 1
    MarkZipperColumns,      // 2
    MarkVerticalBlinds,     // 3
    MarkShuffledColumns,    // 4
    MarkRowsToMiddle,       // 5
    MarkClosingFrame,       // 6
    MarkHorizontalBlinds,   // 7
    MarkDiagonalWipes,      // 8
    MarkInterlacedColumns,  // 9
    MarkStaircases,         // 10
    MarkShuffledRows,       // 11
};

}  // namespace

void MarkCells(std::int32_t effect, OImg& picture, RevealContext& context) {
  if (effect < 0 || effect >= kEffectCount) return;
  kMarkRules[effect](picture, RevealGrid(picture), context);
}

void Step(std::int32_t effect, OImg& picture, OBitmap& target, const OFnt& font, RevealContext& context) {
  if (effect < 0 || effect >= kEffectCount) return;
  MarkCells(effect, picture, context);
  DrawNewlyShownCells(picture, target, font);
}

}  // namespace charveil

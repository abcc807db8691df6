/*
 * Steps the reveal effects tick by tick and checks when they finish, which cells they mark and
 * what they draw. A picture is filled first, then ResetReveal prepares it with a seeded generator,
 * and after that each Step call is one tick that may change the picture, the target and the
 * context. The context carries the generator and the scatter counter from tick to tick, so tests
 * that predict random picks copy the generator between the reset and the first step. Results are
 * read twice where possible, from the cell states and from the target's pixels.
 */
#include "art/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "art/reveal_fixtures.h"

namespace charveil {
namespace {

using testing::AllShown;
using testing::CellColour;
using testing::CountShown;
using testing::MakePicture;
using testing::PixelAt;

// Fonts of one-pixel glyph cells, so a picture of W x H cells covers W x H
// target pixels and each pixel tells whether its cell was drawn.
class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::LoadSolidFont(font_, dir_, 1, 1); }

  testing::TempDir dir_;
  OFnt font_;
};

// One picture revealed on its own white target with its own context.
struct Reveal {
  // The font is held by reference and must outlive the reveal. Seeding comes before ResetReveal,
  // which takes the generator, so equal seeds and sizes give repeatable reveals. The target is at
  // least 8 x 8, so a 3 x 2 picture leaves a margin in which stray drawing would show.
  Reveal(const OFnt& font, std::int32_t width, std::int32_t height, std::uint32_t seed = 1)
      : font(font), target(std::max(width, 8), std::max(height, 8)) {
    context.random.Seed(seed);
    MakePicture(picture, width, height);
    ResetReveal(picture, context.random);
  }

  void Tick(std::int32_t effect) { Step(effect, picture, target, font, context); }
  // Both flags are needed: two-phase effects set phaseOneDone well before complete, for instance
  // at ticks 64 and 127 for DiagonalWipes on 128 x 63.
  bool Finished() const { return picture.phaseOneDone == 1 && picture.complete != 0; }
  // Steps until the finishing step and returns its tick, or 0 after `limit` ticks.
  std::int32_t RunToCompletion(std::int32_t effect, std::int32_t limit = 1000) {
    // Ticks count from 1, so the 0 returned at the limit cannot be mistaken for a finishing tick.
    for (std::int32_t tick = 1; tick <= limit; ++tick) {
      Tick(effect);
      if (Finished()) return tick;
    }
    return 0;
  }
  bool TargetShowsEveryCell() const {
    for (std::int32_t r = 0; r < picture.height; ++r) {
      for (std::int32_t c = 0; c < picture.width; ++c) {
        // PixelAt takes x before y while CellColour takes row before column. Using cell indices as
        // pixel positions works only with the 1 x 1 font.
        if (PixelAt(target, c, r) != CellColour(r, c)) return false;
      }
    }
    return true;
  }
  // Clears the visible results but leaves progress and the completion flags alone, so whatever a
  // later tick marks or draws stands out.
  void HideAllAndWhiten() {
    for (std::int32_t i = 0; i < picture.width * picture.height; ++i) picture.cells[i].state = 0;
    target.Fill();
  }
  bool TargetIsWhite() const {
    for (std::int32_t y = 0; y < target.height(); ++y) {
      for (std::int32_t x = 0; x < target.width(); ++x) {
        if (PixelAt(target, x, y) != 0xFFFFFFu) return false;
      }
    }
    return true;
  }

  const OFnt& font;
  OImg picture;
  OBitmap target;
  RevealContext context;
};

TEST_F(EffectsTest, CompletionTicksOn128By63ShowEveryCell) {
  struct Case {
    std::int32_t effect, phaseOneTick, completeTick;
  };
  const Case cases[] = {{RandomScatter, 50, 50},   {InterlacedRows, 32, 32},   {ZipperColumns, 128, 128},
                        {VerticalBlinds, 9, 9},    {ShuffledColumns, 26, 26},  {RowsToMiddle, 33, 33},
                        {ClosingFrame, 32, 32},    {HorizontalBlinds, 7, 7},   {DiagonalWipes, 64, 127},
                        {InterlacedColumns, 64, 127}, {Staircases, 129, 129}, {ShuffledRows, 13, 13}};
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << c.effect);
    Reveal reveal(font_, 128, 63);
    std::int32_t phaseOneTick = 0;
    std::int32_t completeTick = 0;
    // Phase one and completion are noted at their first tick only. The limit of 200 lies beyond
    // the slowest entry, 129, so a late effect reports its real tick while one that never finishes
    // reports 0.
    for (std::int32_t tick = 1; tick <= 200 && completeTick == 0; ++tick) {
      reveal.Tick(c.effect);
      if (phaseOneTick == 0 && reveal.picture.phaseOneDone == 1) phaseOneTick = tick;
      if (reveal.Finished()) completeTick = tick;
    }
    EXPECT_EQ(phaseOneTick, c.phaseOneTick);
    EXPECT_EQ(completeTick, c.completeTick);
    if (c.effect == RandomScatter) {
      // 188 800 picks by now; the bottom-right cell needs the one draw 32767.
      EXPECT_GE(CountShown(reveal.picture), 128 * 63 - 1);
    } else {
      EXPECT_TRUE(AllShown(reveal.picture));
      EXPECT_TRUE(reveal.TargetShowsEveryCell());
    }
  }
}

// Completion tick by effect number. Where a rule leaves a case open the
// reveal must still finish with every cell shown: InterlacedRows on even H
// sweeps the odd rows upwards and ends a step later, InterlacedColumns on
// odd W ends phase one on column W - 1 and sweeps the odd columns back.
std::int32_t ExpectedTick(std::int32_t effect, std::int32_t w, std::int32_t h) {
  switch (effect) {
    case RandomScatter: return 50;
    // An odd height of 63 takes 32 ticks, an even height of 64 takes 33.
    case InterlacedRows: return h % 2 == 1 ? (h + 1) / 2 : h / 2 + 1;
    case ZipperColumns: return w;
    case VerticalBlinds: return 9;
    // Five columns go per tick, rounded up: 10 columns need 2 ticks, 128 need 26.
    case ShuffledColumns: return (w + 4) / 5;
    case RowsToMiddle: return h / 2 + 2;
    case ClosingFrame: return h / 2 + 1;
    case HorizontalBlinds: return 7;
    // The longer of two sweeps decides: 128 x 63 gives max(127, 64) = 127, while 4 x 5 gives
    // max(3, 6) = 6.
    case DiagonalWipes: return std::max(w - 1, h + 1);
    // The lower bound matters for a single column, where w - 1 would be 0 although finishing still
    // takes one tick.
    case InterlacedColumns: return std::max(w - 1, 1);
    case Staircases: return w + 1;
    case ShuffledRows: return (h + 4) / 5;
    default: return -1;
  }
}

TEST_F(EffectsTest, EverySizeFinishesOnTimeWithEveryCellAndThenMarksNothing) {
  struct Size {
    std::int32_t width, height;
  };
  const Size sizes[] = {{1, 1}, {2, 2}, {3, 2}, {2, 3}, {5, 4}, {4, 5},   {7, 9},   {10, 1},
                        {1, 10}, {6, 6}, {8, 3}, {19, 7}, {16, 16}, {9, 12}, {12, 9}, {128, 64}};
  for (std::int32_t effect = 0; effect < kEffectCount; ++effect) {
    for (const Size size : sizes) {
      SCOPED_TRACE(::testing::Message() << "effect " << effect << ", " << size.width << " x " << size.height);
      Reveal reveal(font_, size.width, size.height);
      ASSERT_EQ(reveal.RunToCompletion(effect), ExpectedTick(effect, size.width, size.height));
      if (effect == RandomScatter) continue;  // random picks need not reach every cell yet
      EXPECT_TRUE(AllShown(reveal.picture));
      EXPECT_TRUE(reveal.TargetShowsEveryCell());

      // Cells are hidden before the extra ticks because a finished picture already shows them all,
      // and marking them again would go unnoticed.
      reveal.HideAllAndWhiten();
      for (int n = 0; n < 3; ++n) reveal.Tick(effect);
      EXPECT_EQ(CountShown(reveal.picture), 0) << "marks after completion";
      EXPECT_TRUE(reveal.TargetIsWhite());
      EXPECT_TRUE(reveal.Finished());
    }
  }
}

TEST_F(EffectsTest, PicturesWithoutCellsStepWithoutMarkingOrDrawing) {
  struct Case {
    std::int16_t width, height;
  };
  // The last case has sides but no cells, as a refused load may leave it.
  for (const Case c : {Case{0, 0}, Case{5, 0}, Case{0, 5}, Case{3, 2}}) {
    for (std::int32_t effect = 0; effect < kEffectCount; ++effect) {
      SCOPED_TRACE(::testing::Message() << "effect " << effect << ", " << c.width << " x " << c.height);
      OImg picture;
      picture.width = c.width;
      picture.height = c.height;
      RevealContext context;
      ResetReveal(picture, context.random);
      OBitmap target(8, 8);
      // Sixty ticks run past the 50 at which RandomScatter completes, so its finishing step is
      // tried without cells as well.
      for (int tick = 0; tick < 60; ++tick) Step(effect, picture, target, font_, context);
      for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(target, x, y), 0xFFFFFFu);
      }
    }
  }
}

TEST_F(EffectsTest, VerticalBlindsOpenEveryStripOfNineteenColumns) {
  Reveal reveal(font_, 19, 4);
  for (std::int32_t tick = 1; tick <= 9; ++tick) {
    reveal.Tick(VerticalBlinds);
    for (std::int32_t r = 0; r < 4; ++r) {
      for (std::int32_t c = 0; c < 19; ++c) {
        // The strips start at columns 0, 8 and 16. At tick 3 columns 0 to 2, 8 to 10 and 16 to 18
        // are shown, which already fills the short last strip. Tick 8 shows the rest, and tick 9
        // only finishes.
        ASSERT_EQ(reveal.picture.At(r, c).state, c % 8 < tick ? 1 : 0)
            << "tick " << tick << ", (" << r << ", " << c << ")";
      }
    }
    EXPECT_EQ(reveal.Finished(), tick == 9);
  }
}

TEST_F(EffectsTest, ShuffledColumnsShowFiveWholeColumnsPerTick) {
  Reveal reveal(font_, 10, 3);
  reveal.Tick(ShuffledColumns);
  EXPECT_FALSE(reveal.Finished());
  for (std::int32_t n = 0; n < 10; ++n) {
    // The expected columns come from the picture's own shuffled order, so the check holds for
    // whatever order the seed gives.
    const std::int32_t column = reveal.picture.columnOrder[n];
    for (std::int32_t r = 0; r < 3; ++r) EXPECT_EQ(reveal.picture.At(r, column).state, n < 5 ? 1 : 0);
  }
  reveal.Tick(ShuffledColumns);
  EXPECT_TRUE(reveal.Finished());
  EXPECT_TRUE(AllShown(reveal.picture));
}

TEST_F(EffectsTest, ShuffledRowsShowFiveWholeRowsPerTickInRowOrder) {
  Reveal reveal(font_, 3, 12);
  for (std::int32_t tick = 1; tick <= 3; ++tick) {
    reveal.Tick(ShuffledRows);
    for (std::int32_t n = 0; n < 12; ++n) {
      const std::int32_t row = reveal.picture.rowOrder[n];
      // The bound is 5, 10, then 15, so the third tick shows just the two rows left of twelve.
      for (std::int32_t c = 0; c < 3; ++c) EXPECT_EQ(reveal.picture.At(row, c).state, n < 5 * tick ? 1 : 0);
    }
  }
  EXPECT_TRUE(reveal.Finished());
}

TEST_F(EffectsTest, StaircasesReachTopLeftCornerThroughTheLowerStaircase) {
  Reveal reveal(font_, 12, 5);
  // Eleven ticks stop one short of the width. The corner appears on tick 12, and the reveal
  // finishes one tick later, at W + 1.
  for (std::int32_t tick = 1; tick < 12; ++tick) reveal.Tick(Staircases);
  EXPECT_EQ(reveal.picture.At(0, 0).state, 0);
  reveal.Tick(Staircases);  // tick 12, P = W - 1
  EXPECT_EQ(reveal.picture.At(0, 0).state, 1);
  EXPECT_FALSE(reveal.Finished());
}

TEST_F(EffectsTest, RandomScatterPicksMoreEachStep) {
  Reveal reveal(font_, 4, 3);
  // Copied after the reset, so only the draws made by the steps have to be matched.
  SharedRandom expected = reveal.context.random;
  for (std::int32_t k = 1; k <= 3; ++k) {
    reveal.Tick(RandomScatter);
    EXPECT_EQ(reveal.picture.scatterCount, 512 + 128 * k);
    // One draw per pick: 640, 768 and 896 for the three steps, 2304 in all.
    for (std::int32_t n = 0; n < 512 + 128 * k; ++n) expected.Next();
  }
  // Equal next values show that both generators stand at the same place; one draw too many or too
  // few in a step would put them out of line.
  EXPECT_EQ(reveal.context.random.Next(), expected.Next());
}

TEST_F(EffectsTest, RandomScatterMarksTheCellOfEachScaledDraw) {
  // 40 x 30 cells: 640 picks cannot cover 1200 cells, so a wrong scaling of
  // r (by W x H, or modulo) shows as a different set of shown cells.
  Reveal reveal(font_, 40, 30, 7);
  SharedRandom draws = reveal.context.random;
  std::vector<std::uint8_t> expected(40 * 30, 0);
  for (std::int32_t n = 0; n < 512 + 128; ++n) {
    const std::int32_t i = ScaleRandom(draws.Next(), 40 * 30 - 1);
    // Row i / 40 and column i % 40 lead back to index i: 85 is row 2, column 5, and 2 * 40 + 5 =
    // 85.
    expected[static_cast<std::size_t>(i / 40 * 40 + i % 40)] = 1;
  }
  reveal.Tick(RandomScatter);
  for (std::int32_t i = 0; i < 40 * 30; ++i) ASSERT_EQ(reveal.picture.cells[i].state, expected[i]) << "cell " << i;
}

TEST_F(EffectsTest, RandomScatterRunOfFourHundredFiftyStepsLeavesItsCounterAtZero) {
  RevealContext context;
  context.random.Seed(3);
  OBitmap target(128, 63);
  // Both pictures share one context. ResetReveal receives only its generator, not the scatter
  // counter, so the first run itself must bring the counter back to zero or the second picture
  // would not complete at tick 50.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(::testing::Message() << "picture " << run);
    OImg picture;
    MakePicture(picture, 128, 63);
    ResetReveal(picture, context.random);
    EXPECT_EQ(context.scatterTicks, 0);
    std::int32_t completeTick = 0;
    // Stepping goes on for 400 ticks after completion: the picks made in that time fill cells
    // still missing at tick 50, and the counter is back at zero after tick 450.
    for (std::int32_t tick = 1; tick <= 450; ++tick) {
      Step(RandomScatter, picture, target, font_, context);
      if (completeTick == 0 && picture.complete != 0) completeTick = tick;
    }
    EXPECT_EQ(completeTick, 50);
    EXPECT_EQ(context.scatterTicks, 0);
    // 8064 cells: every one is reachable and the hold reaches them all.
    EXPECT_TRUE(AllShown(picture));
  }
}

// Returns a copy of the cell states, which later ticks cannot change, so a moment in one reveal
// can be compared with another.
std::vector<std::uint8_t> States(const OImg& picture) {
  std::vector<std::uint8_t> states;
  for (std::int32_t i = 0; i < picture.width * picture.height; ++i) states.push_back(picture.cells[i].state);
  return states;
}

TEST_F(EffectsTest, TwoContextsSideBySideMatchOneAlone) {
  // Three steps leave most of 128 x 63 cells hidden, so a shared generator
  // would show in the cells; a shared tick counter in the finishing tick.
  Reveal alone(font_, 128, 63, 7);
  for (int tick = 0; tick < 3; ++tick) alone.Tick(RandomScatter);
  // Three steps make 2304 picks, so they can show at most 2304 of the 8064 cells, below the half
  // of 4032.
  ASSERT_LT(CountShown(alone.picture), 128 * 63 / 2);
  const std::vector<std::uint8_t> aloneStates = States(alone.picture);

  Reveal first(font_, 128, 63, 7);
  Reveal second(font_, 128, 63, 7);
  std::int32_t finishTicks[2] = {};
  // The two reveals take turns within each tick. A counter common to both would advance twice per
  // tick and end them at about tick 25 instead of 50.
  for (std::int32_t tick = 1; tick <= 60; ++tick) {
    first.Tick(RandomScatter);
    second.Tick(RandomScatter);
    if (tick == 3) {
      EXPECT_EQ(States(first.picture), aloneStates);
      EXPECT_EQ(States(second.picture), aloneStates);
    }
    if (finishTicks[0] == 0 && first.Finished()) finishTicks[0] = tick;
    if (finishTicks[1] == 0 && second.Finished()) finishTicks[1] = tick;
  }
  EXPECT_EQ(finishTicks[0], 50);
  EXPECT_EQ(finishTicks[1], 50);
}

TEST_F(EffectsTest, UnknownEffectNumbersDoNothing) {
  // The numbers just outside the valid range 0 to kEffectCount - 1 on both sides, and one far
  // above it.
  for (const std::int32_t effect : {-1, kEffectCount, 1000}) {
    Reveal reveal(font_, 4, 4);
    reveal.Tick(effect);
    EXPECT_EQ(CountShown(reveal.picture), 0);
    // Progress must stay at 0 too: an ignored number may not use up a tick of the reveal.
    EXPECT_EQ(reveal.picture.progress, 0);
    EXPECT_TRUE(reveal.TargetIsWhite());
  }
}

}  // namespace
}  // namespace charveil

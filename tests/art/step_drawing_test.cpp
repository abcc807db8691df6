// A step draws only the cells shown since the previous step, and
// RandomScatter jumps its generator over picks that can change nothing. Both
// must leave exactly what the long way leaves: every pick drawn from the
// generator one by one and every shown cell drawn on every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "art/effects.h"
#include "art/reveal_fixtures.h"

namespace charveil {
namespace {

using testing::CellColour;
using testing::MakePicture;
using testing::PixelAt;

// The step the long way.
void LiteralStep(std::int32_t effect, OImg& picture, OBitmap& target, const OFnt& font, RevealContext& context) {
  if (effect == RandomScatter) {
    picture.scatterCount += 128;
    if (context.scatterTicks++ > 48) {
      picture.phaseOneDone = 1;
      picture.complete = 1;
      context.scatterTicks = 0;
    }
    const CellGrid grid = RevealGrid(picture);
    const std::int32_t cellCount = grid.width * grid.height;
    for (std::int32_t pick = 0; cellCount > 0 && pick < picture.scatterCount; ++pick) {
      const std::int32_t i = ScaleRandom(context.random.Next(), cellCount - 1);
      MarkCell(picture, i / grid.width, i % grid.width);
    }
  } else {
    MarkCells(effect, picture, context);
  }
  DrawShownCells(picture, target, font);
}

// A target whose every pixel differs from its neighbours, so that a cell
// drawn where it should not be, or missing, shows.
void PaintBackground(OBitmap& target) {
  for (std::int32_t y = 0; y < target.height(); ++y) {
    std::uint8_t* row = target.Row(y);
    for (std::int32_t i = 0; i < 3 * target.width(); ++i) row[i] = static_cast<std::uint8_t>(i * 31 + y * 17);
  }
}

// One show: a picture, the back buffer and the context, stepped one way.
struct Show {
  Show(std::int32_t targetWidth, std::int32_t targetHeight, std::uint32_t seed) : target(targetWidth, targetHeight) {
    PaintBackground(target);
    context.random.Seed(seed);
  }
  void NewPicture(std::int32_t width, std::int32_t height) {
    MakePicture(picture, width, height);
    ResetReveal(picture, context.random);
  }
  bool Finished() const { return picture.phaseOneDone == 1 && picture.complete != 0; }

  OImg picture;
  OBitmap target;
  RevealContext context;
};

// Adds a failure and returns false where the two shows differ: pixels
// (padding and spare row included), cells, flags, progress, generator.
bool Same(const Show& quick, const Show& literal) {
  const PixelStore& a = *quick.target.store;
  const PixelStore& b = *literal.target.store;
  const std::size_t bytes = static_cast<std::size_t>(a.stride) * static_cast<std::size_t>(a.height + 1);
  if (std::memcmp(a.pixels, b.pixels, bytes) != 0) {
    for (std::int32_t y = 0; y < a.height; ++y) {
      for (std::int32_t x = 0; x < a.width; ++x) {
        if (PixelAt(quick.target, x, y) != PixelAt(literal.target, x, y)) {
          ADD_FAILURE() << "first differing pixel (" << x << ", " << y << ")";
          return false;
        }
      }
    }
    ADD_FAILURE() << "padding or spare row differ";
    return false;
  }
  const std::int32_t cells = quick.picture.width * quick.picture.height;
  for (std::int32_t i = 0; i < cells; ++i) {
    if (quick.picture.cells[i].state != literal.picture.cells[i].state) {
      ADD_FAILURE() << "state of cell " << i;
      return false;
    }
  }
  EXPECT_EQ(quick.picture.phaseOneDone, literal.picture.phaseOneDone);
  EXPECT_EQ(quick.picture.complete, literal.picture.complete);
  EXPECT_EQ(quick.picture.progress, literal.picture.progress);
  EXPECT_EQ(quick.picture.scatterCount, literal.picture.scatterCount);
  EXPECT_EQ(quick.context.scatterTicks, literal.context.scatterTicks);
  EXPECT_TRUE(quick.context.random == literal.context.random) << "generator state";
  return !::testing::Test::HasFailure();
}

struct Size {
  std::int32_t width, height;
};

class StepDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::LoadPatternFont(font_, dir_, 3, 4); }

  // Reveals the pictures one after another over the same target, each until
  // `holdTicks` ticks after its finishing tick, both ways, comparing after
  // every tick.
  void RevealBothWays(std::int32_t effect, const std::vector<Size>& pictures, std::int32_t holdTicks,
                      std::uint32_t seed) {
    // 200 x 150 pixels: the larger pictures are cut at the right and bottom.
    Show quick(200, 150, seed);
    Show literal(200, 150, seed);
    for (const Size size : pictures) {
      SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
      quick.NewPicture(size.width, size.height);
      literal.NewPicture(size.width, size.height);
      std::int32_t held = 0;
      for (std::int32_t tick = 1; held < holdTicks; ++tick) {
        ASSERT_LT(tick, 2000) << "never finished";
        Step(effect, quick.picture, quick.target, font_, quick.context);
        LiteralStep(effect, literal.picture, literal.target, font_, literal.context);
        ASSERT_TRUE(Same(quick, literal)) << "tick " << tick;
        if (quick.Finished()) ++held;
      }
    }
  }

  testing::TempDir dir_;
  OFnt font_;
};

TEST_F(StepDrawingTest, EveryEffectLeavesTheSamePixelsAsDrawingEveryShownCell) {
  // Wider and taller pictures, odd and even sides, pictures cut by the
  // target, and one over 32768 cells, which RandomScatter cannot fill.
  const Size sizes[] = {{1, 1},  {3, 2},   {2, 3},    {19, 7},  {7, 19},
                        {40, 25}, {25, 40}, {128, 64}, {64, 128}, {200, 180}};
  for (std::int32_t effect = 0; effect < kEffectCount; ++effect) {
    for (const Size size : sizes) {
      SCOPED_TRACE(::testing::Message() << "effect " << effect);
      // A second picture over the first, transposed: the new record must
      // start from nothing, whatever the last one held.
      const std::int32_t hold = effect == RandomScatter ? 400 : 5;
      RevealBothWays(effect, {size, {size.height, size.width}}, hold, 1000u + static_cast<std::uint32_t>(effect));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(StepDrawingTest, RandomScatterKeepsTheGeneratorOfEveryPickOverAShowOfPictures) {
  // Whole runs of 450 steps in a row on one context, as the schedule makes
  // them: pictures filled on their first step, at the end of the reveal,
  // during the hold, and never.
  RevealBothWays(RandomScatter, {{1, 1}, {4, 3}, {128, 64}, {256, 200}, {33, 17}, {100, 100}}, 401, 77);
}

TEST_F(StepDrawingTest, ADrawPaintsOnlyTheCellsShownSinceThePreviousOne) {
  OImg picture;
  MakePicture(picture, 4, 3);
  SharedRandom random;
  ResetReveal(picture, random);
  OBitmap target(12, 12);  // white
  MarkCell(picture, 0, 1);
  DrawNewlyShownCells(picture, target, font_);
  // Paint over the drawn cell by hand: the next draw must leave it so.
  target.Fill();
  MarkCell(picture, 0, 1);  // already shown: nothing new
  MarkCell(picture, 2, 3);
  DrawNewlyShownCells(picture, target, font_);
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 12; ++x) {
      const bool inNewCell = x >= 9 && y >= 8;
      const std::uint32_t pixel = PixelAt(target, x, y);
      if (inNewCell) {
        EXPECT_TRUE(pixel == 0 || pixel == CellColour(2, 3)) << x << ", " << y;
      } else {
        EXPECT_EQ(pixel, 0xFFFFFFu) << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace charveil

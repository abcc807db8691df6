/*
 * Checks that the image limits and the total for one load are inclusive: the maximum passes and
 * one more is refused.
 */
#include "clip/clip_limits.h"

#include <gtest/gtest.h>

namespace charveil {
namespace {

TEST(ClipLimits, ImageLimitsAndTheLoadTotalAreInclusive) {
  EXPECT_TRUE(ClipImageWithinLimits(kClipMaxImageSide, kClipMaxImagePixels / kClipMaxImageSide));
  EXPECT_FALSE(ClipImageWithinLimits(kClipMaxImageSide, kClipMaxImagePixels / kClipMaxImageSide + 1));
  EXPECT_FALSE(ClipImageWithinLimits(kClipMaxImageSide + 1, 1));
  EXPECT_FALSE(ClipImageWithinLimits(1, kClipMaxImageSide + 1));

  ClipPixelBudget budget;
  EXPECT_TRUE(budget.Fits(kClipMaxLoadPixels));
  EXPECT_FALSE(budget.Fits(kClipMaxLoadPixels + 1));
  // Four images of the largest size use up the budget exactly, so zero pixels still fit and one
  // does not.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(budget.Take(kClipMaxImagePixels));
  EXPECT_TRUE(budget.Fits(0));
  EXPECT_FALSE(budget.Fits(1));
  EXPECT_FALSE(budget.Take(1));
}

}  // namespace
}  // namespace charveil

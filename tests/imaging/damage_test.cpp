/*
 * Checks the list of rectangles that records which parts of a surface have changed. Areas are
 * added one by one, and the list may merge them into larger rectangles to stay short, but it must
 * not lose a changed pixel. Rectangles include their left and top edges and exclude right and
 * bottom.
 */
#include "imaging/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace charveil {
namespace {

std::vector<Rect> Rects(const Damage& damage) { return {damage.rects().begin(), damage.rects().end()}; }

TEST(Damage, NearAreasMergeAndDistantOnesStayApart) {
  struct Case {
    const char* name;
    std::vector<Rect> added;
    std::vector<Rect> expected;
  };
  // Merging depends on how much unchanged area the joint rectangle would take in. Two cells of 8 x
  // 12 with a gap of 8 add 96 pixels and are joined; two columns of 8 x 768 lying 512 apart would
  // add 504 * 768 and stay separate. Areas without width or height leave no trace.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"an empty area", {{5, 5, 5, 9}, {3, 4, 9, 4}}, {}},
      {"neighbouring glyph cells", {{0, 0, 8, 12}, {8, 0, 16, 12}, {0, 12, 8, 24}}, {{0, 0, 16, 24}}},
      {"a row of cells", {{0, 0, 8, 12}, {8, 0, 16, 12}, {16, 0, 24, 12}, {24, 0, 32, 12}}, {{0, 0, 32, 12}}},
      {"an area inside one held", {{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},
      {"opposite corners", {{0, 0, 8, 12}, {1016, 756, 1024, 768}}, {{0, 0, 8, 12}, {1016, 756, 1024, 768}}},
      {"two far columns", {{0, 0, 8, 768}, {512, 0, 520, 768}}, {{0, 0, 8, 768}, {512, 0, 520, 768}}},
      // The bounding rectangle of two cells a cell apart adds 96 pixels.
      {"cells one cell apart", {{0, 0, 8, 12}, {16, 0, 24, 12}}, {{0, 0, 24, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Damage damage;
    for (const Rect& area : c.added) damage.Add(area);
    EXPECT_EQ(Rects(damage), c.expected);
    EXPECT_EQ(damage.empty(), c.expected.empty());
  }
}

TEST(Damage, ManyScatteredAreasStayCoveredByAtMostTheRectangleLimit) {
  constexpr std::int32_t kWidth = 1024;
  constexpr std::int32_t kHeight = 768;
  // A fixed seed and plain remainders give the same areas on each run.
  std::mt19937 random(5);
  std::size_t mostRects = 0;
  for (int round = 0; round < 20; ++round) {
    Damage damage;
    std::vector<std::uint8_t> added(kWidth * kHeight, 0);
    const int areas = 1 + round * 10;
    for (int n = 0; n < areas; ++n) {
      // The largest x is 1015 and the largest width 8, so areas end by column 1023 and stay on the
      // surface; rows likewise end by 767.
      const std::int32_t x = static_cast<std::int32_t>(random() % (kWidth - 8));
      const std::int32_t y = static_cast<std::int32_t>(random() % (kHeight - 12));
      const Rect area{x, y, x + 1 + static_cast<std::int32_t>(random() % 8),
                      y + 1 + static_cast<std::int32_t>(random() % 12)};
      damage.Add(area);
      for (std::int32_t py = area.top; py < area.bottom; ++py) {
        for (std::int32_t px = area.left; px < area.right; ++px) added[py * kWidth + px] = 1;
      }
    }
    ASSERT_LE(damage.rects().size(), static_cast<std::size_t>(Damage::kMaxRects));
    // Remembered over the rounds, which grow from 1 to 191 areas, to prove at the end that the
    // limit really came into play.
    mostRects = std::max(mostRects, damage.rects().size());
    std::vector<std::uint8_t> covered(kWidth * kHeight, 0);
    for (const Rect& r : damage.rects()) {
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kWidth && r.bottom <= kHeight) << "no larger than the areas";
      for (std::int32_t py = r.top; py < r.bottom; ++py) {
        for (std::int32_t px = r.left; px < r.right; ++px) covered[py * kWidth + px] = 1;
      }
    }
    for (std::int32_t i = 0; i < kWidth * kHeight; ++i) {
      // Checked in one direction: extra covered pixels are the price of merging, a missing one is
      // an error.
      ASSERT_TRUE(!added[i] || covered[i]) << "pixel " << i % kWidth << ", " << i / kWidth << " after " << areas;
    }
  }
  EXPECT_EQ(mostRects, static_cast<std::size_t>(Damage::kMaxRects)) << "the limit was reached";
}

TEST(Damage, ClearInsideKeepsWhatReachesOutside) {
  Damage damage;
  damage.Add({0, 0, 10, 10});
  damage.Add({500, 500, 520, 520});
  // The second area reaches to column 520, past the cleared 510, and is kept whole instead of
  // being trimmed.
  damage.ClearInside({0, 0, 510, 600});
  EXPECT_EQ(Rects(damage), (std::vector<Rect>{{500, 500, 520, 520}}));
  // An area equal to the cleared one counts as inside.
  damage.ClearInside({500, 500, 520, 520});
  EXPECT_TRUE(damage.empty());
}

}  // namespace
}  // namespace charveil

// Photos that cover the screen's grid: how much is cut, where, and when the photo is fitted instead.
#include "convert/screen_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace charveil {
namespace {

TEST(CoverPart, CutsEvenlyAtTwoSidesUpToAQuarterOfThePhoto) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    GridSize grid;
    bool covers;
    PixelRect part;
  };
  // 240 x 90 cells of 8 x 12 pixels: a 1920 x 1080 grid, 16:9.
  const GridSize wide{240, 90};
  // The kept part has the grid's shape: 1600 x 1200 on 16:9 keeps 1600 * 9 / 16 = 900 rows, so 300
  // go, exactly a quarter, 150 from the top. At 1210 rows 310 would go, over a quarter, so it is
  // fitted. The odd cut, 21 - 16 = 5 columns, takes 2 at the left and 3 at the right.
  const Case cases[] = {
      {"16:9 on 16:9: nothing cut", 3840, 2160, wide, true, {0, 0, 3840, 2160}},
      {"16:10, 10 % cut above and below", 1920, 1200, wide, true, {0, 60, 1920, 1080}},
      {"4:3, a quarter cut above and below", 1600, 1200, wide, true, {0, 150, 1600, 900}},
      {"a little taller than 4:3: fitted", 1600, 1210, wide, false, {}},
      {"square: fitted", 1000, 1000, wide, false, {}},
      {"portrait: fitted", 1080, 1920, wide, false, {}},
      {"panorama on 4:3: fitted", 4000, 1000, {128, 64}, false, {}},
      {"16:9 on 4:3, a quarter cut at the sides", 1600, 900, {128, 64}, true, {200, 0, 1200, 900}},
      {"an odd cut keeps the part centred", 21, 12, {2, 1}, true, {2, 0, 16, 12}},
      {"an empty image", 0, 10, wide, false, {}},
      {"an empty grid", 100, 100, {0, 10}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No expected part has a negative number, so a covering case whose part is never written fails
    // below.
    PixelRect part{-1, -1, -1, -1};
    EXPECT_EQ(CoverPart(c.width, c.height, c.grid, 8, 12, &part), c.covers);
    // When the photo is fitted only the return value is checked; the part may hold anything.
    if (!c.covers) continue;
    EXPECT_EQ(part.x, c.part.x);
    EXPECT_EQ(part.y, c.part.y);
    EXPECT_EQ(part.width, c.part.width);
    EXPECT_EQ(part.height, c.part.height);
  }
}

}  // namespace
}  // namespace charveil

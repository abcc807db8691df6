/*
 * Checks how the reveal of a picture is prepared, marked and drawn. ResetReveal hides the cells
 * and shuffles the column and row orders with numbers from a shared generator, MarkCell turns a
 * cell's state to 1, and DrawShownCells paints the cells in that state onto a bitmap through a
 * font. The cell states in the picture are what link marking to drawing. Because later effects
 * draw from the same generator, the reset tests also run a copy of it alongside and check how many
 * numbers were taken.
 */
#include "art/reveal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "art/reveal_fixtures.h"

namespace charveil {
namespace {

using testing::CellColour;
using testing::CountShown;
using testing::MakePicture;
using testing::PixelAt;

// Sorts a copy and compares it with 0 to count - 1, so a repeated, missing or out-of-range index
// fails: {2, 0, 1} passes for count 3, {0, 0, 2} does not.
bool IsPermutation(const std::int32_t* order, std::int32_t count) {
  std::vector<std::int32_t> sorted(order, order + count);
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::int32_t> identity(count);
  std::iota(identity.begin(), identity.end(), 0);
  return sorted == identity;
}

TEST(ResetReveal, ClearsStateAndShufflesWithOneDrawPerSwap) {
  struct Case {
    std::int32_t width, height;
  };
  for (const Case size : {Case{1, 1}, Case{1, 5}, Case{5, 1}, Case{3, 2}, Case{128, 63}, Case{256, 256}}) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    OImg picture;
    MakePicture(picture, size.width, size.height);
    // Every field the reset is responsible for first gets a value it must not keep, so a field
    // left out of the reset shows.
    for (std::int32_t i = 0; i < size.width * size.height; ++i) picture.cells[i].state = 1;
    // -7 can never be an index, so entries the shuffle did not write stay recognisable.
    std::fill(std::begin(picture.columnOrder), std::end(picture.columnOrder), -7);
    std::fill(std::begin(picture.rowOrder), std::end(picture.rowOrder), -7);
    picture.phaseOneDone = 1;
    picture.complete = 1;
    picture.progress = 40;
    picture.scatterCount = 9000;

    SharedRandom random;
    random.Seed(11);
    // Taken before the reset, so that it can replay the draws the reset should make.
    SharedRandom expected = random;
    ResetReveal(picture, random);

    EXPECT_EQ(CountShown(picture), 0);
    EXPECT_EQ(picture.phaseOneDone, 0);
    EXPECT_EQ(picture.complete, 0);
    EXPECT_EQ(picture.progress, 0);
    EXPECT_EQ(picture.scatterCount, 512);
    EXPECT_TRUE(IsPermutation(picture.columnOrder, size.width));
    EXPECT_TRUE(IsPermutation(picture.rowOrder, size.height));
    // Entries past the picture's sides are neither written nor needed.
    EXPECT_TRUE(std::all_of(picture.columnOrder + size.width, std::end(picture.columnOrder),
                            [](std::int32_t v) { return v == -7; }));
    EXPECT_TRUE(std::all_of(picture.rowOrder + size.height, std::end(picture.rowOrder),
                            [](std::int32_t v) { return v == -7; }));
    // A side of n entries needs n - 1 swaps. A 3 x 2 picture therefore takes 2 + 1 = 3 numbers and
    // a 1 x 1 picture none; one draw more or less would make the next numbers of the two
    // generators differ.
    for (std::int32_t n = 0; n < size.width - 1 + size.height - 1; ++n) expected.Next();
    EXPECT_EQ(random.Next(), expected.Next()) << "draws one number per swap, none for a side of 1";
  }
}

TEST(ResetReveal, ShufflesToTheKnownOrdersOfItsSeed) {
  // Each entry from the last down to the second swaps with the one at the
  // scaled draw: for seed 1 the draws 16838, 5758, 10113 give columns
  // {1, 0} and rows {2, 1, 0} then {1, 2, 0}.
  struct Case {
    std::int32_t width, height;
    std::uint32_t seed;
    std::vector<std::int32_t> columns, rows;
  };
  // In the first case the scaling limit is the index being swapped: column 1 takes 16838 * 1 /
  // 32767 = 0, row 2 takes 5758 * 2 / 32767 = 0 and row 1 takes 10113 * 1 / 32767 = 0. A side of
  // 1, as in the second case, keeps its single entry 0.
  const Case cases[] = {
      {2, 3, 1, {1, 0}, {1, 2, 0}},
      {5, 1, 0, {3, 2, 4, 1, 0}, {0}},
      {4, 4, 0xDEADBEEFu, {1, 2, 3, 0}, {3, 0, 1, 2}},
      {9, 6, 21, {8, 7, 1, 0, 5, 3, 2, 4, 6}, {2, 3, 5, 0, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", seed " << c.seed);
    OImg picture;
    MakePicture(picture, c.width, c.height);
    SharedRandom random;
    random.Seed(c.seed);
    ResetReveal(picture, random);
    EXPECT_EQ(std::vector<std::int32_t>(picture.columnOrder, picture.columnOrder + c.width), c.columns);
    EXPECT_EQ(std::vector<std::int32_t>(picture.rowOrder, picture.rowOrder + c.height), c.rows);
  }
}

// Finds which side is shuffled first by comparing a square with pictures that have only one side
// to shuffle.
TEST(ResetReveal, ShufflesColumnsBeforeRows) {
  SharedRandom seeded;
  seeded.Seed(5);
  OImg square;
  MakePicture(square, 50, 50);
  SharedRandom random = seeded;
  ResetReveal(square, random);

  // With one row all draws go to the columns, so the order matches the square's only if the square
  // shuffled its columns from the very first draw.
  OImg oneRow;
  MakePicture(oneRow, 50, 1);
  random = seeded;
  ResetReveal(oneRow, random);
  EXPECT_TRUE(std::equal(square.columnOrder, square.columnOrder + 50, oneRow.columnOrder));

  OImg oneColumn;
  MakePicture(oneColumn, 1, 50);
  random = seeded;
  // Steps over the 49 draws that the square spent on its 50 columns, which puts the generator
  // where the square's row shuffle began.
  for (int n = 0; n < 49; ++n) random.Next();
  ResetReveal(oneColumn, random);
  EXPECT_TRUE(std::equal(square.rowOrder, square.rowOrder + 50, oneColumn.rowOrder));

  // Without this check a shuffle that left every order untouched would pass the comparisons above.
  std::vector<std::int32_t> identity(50);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_FALSE(std::equal(identity.begin(), identity.end(), square.columnOrder));
}

// The generator must not move here, although a width of 4 would normally cost three draws. The
// scatter count is still set.
TEST(ResetReveal, PictureWithoutCellsResetsWithoutDrawing) {
  OImg empty;
  empty.width = 4;  // a refused load can leave a side without cells
  SharedRandom random;
  SharedRandom expected = random;
  ResetReveal(empty, random);
  EXPECT_EQ(empty.scatterCount, 512);
  EXPECT_EQ(random.Next(), expected.Next());
}

// In this 3 x 2 picture (0, 3) would fall on index 3, the cell (1, 0), if only the index were
// checked. Row and column therefore each need their own range check.
TEST(MarkCell, ShowsOnlyPositionsInsideThePicture) {
  struct Case {
    std::int32_t row, column;
    bool inside;
  };
  const Case cases[] = {{-1, 0, false}, {2, 0, false}, {0, -1, false}, {0, 3, false}, {2, 3, false},
                        {0, 0, true},   {1, 2, true},  {1, 0, true}};
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.row << ", " << c.column << ")");
    OImg picture;
    MakePicture(picture, 3, 2);
    MarkCell(picture, c.row, c.column);
    // Marking a shown cell again must change nothing, so the count stays at 1.
    MarkCell(picture, c.row, c.column);
    EXPECT_EQ(CountShown(picture), c.inside ? 1 : 0);
    if (c.inside) {
      EXPECT_EQ(picture.At(c.row, c.column).state, 1);
    }
  }
  // The sides make (0, 0) look valid, so only a check of the array itself can stop the write.
  OImg noCells;
  noCells.width = 3;
  noCells.height = 2;
  MarkCell(noCells, 0, 0);  // must not touch the missing array
  EXPECT_EQ(noCells.cells, nullptr);
}

// Gives each test a font whose glyphs are solid 4 x 5 pixel blocks, so cell (row, column) covers
// the pixels from x = 4 * column and y = 5 * row.
class DrawShownCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::LoadSolidFont(font_, dir_, 4, 5); }

  testing::TempDir dir_;
  OFnt font_;
};

TEST_F(DrawShownCellsTest, PaintsShownCellsAndLeavesEverythingElse) {
  OImg picture;
  MakePicture(picture, 3, 2);
  OBitmap target(40, 30);  // white
  ASSERT_NE(target.store->pixels, nullptr);
  DrawShownCells(picture, target, font_);
  for (std::int32_t y = 0; y < 30; ++y) {
    for (std::int32_t x = 0; x < 40; ++x) ASSERT_EQ(PixelAt(target, x, y), 0xFFFFFFu) << "nothing shown yet";
  }

  MarkCell(picture, 0, 1);
  picture.At(1, 2).state = 2;  // only state 1 is drawn
  DrawShownCells(picture, target, font_);
  for (std::int32_t y = 0; y < 30; ++y) {
    for (std::int32_t x = 0; x < 40; ++x) {
      // Cell (0, 1) covers x from 4 to 7 and y from 0 to 4. Cell (1, 2), in state 2, must remain
      // white.
      const bool inCell = x >= 4 && x < 8 && y < 5;
      ASSERT_EQ(PixelAt(target, x, y), inCell ? CellColour(0, 1) : 0xFFFFFFu) << x << ", " << y;
    }
  }

  for (std::int32_t r = 0; r < 2; ++r) {
    for (std::int32_t c = 0; c < 3; ++c) MarkCell(picture, r, c);
  }
  DrawShownCells(picture, target, font_);
  for (std::int32_t y = 0; y < 30; ++y) {
    for (std::int32_t x = 0; x < 40; ++x) {
      const bool inPicture = x < 3 * 4 && y < 2 * 5;
      // Dividing by the glyph size leads from a pixel back to its cell: (9, 7) lies in row 1,
      // column 2.
      ASSERT_EQ(PixelAt(target, x, y), inPicture ? CellColour(y / 5, x / 4) : 0xFFFFFFu) << x << ", " << y;
    }
  }
}

// Column 2 covers x from 8 to 11 and is cut after 9; row 2 covers y from 10 to 14 and is cut after
// 11.
TEST_F(DrawShownCellsTest, PictureLargerThanTargetStaysInsideIt) {
  // 5 x 4 cells of 4 x 5 pixels over a 10 x 12 target: one column and one
  // row of cells are cut, the rest lie wholly outside.
  OImg picture;
  MakePicture(picture, 5, 4);
  for (std::int32_t r = 0; r < 4; ++r) {
    for (std::int32_t c = 0; c < 5; ++c) MarkCell(picture, r, c);
  }
  OBitmap target(10, 12);
  const PixelStore& store = *target.store;
  ASSERT_NE(store.pixels, nullptr);
  // The section's spare row follows the image rows (bottom-up order); it
  // must stay as it is.
  static_assert(RowsBottomUp);
  // The top image row comes just before the spare row in memory, so writing above the image, or
  // far enough past the right end of its top row, would change these bytes.
  const std::uint8_t* spare = store.pixels + static_cast<std::size_t>(store.stride) * store.height;
  const std::vector<std::uint8_t> spareBefore(spare, spare + store.stride);

  DrawShownCells(picture, target, font_);
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 10; ++x) ASSERT_EQ(PixelAt(target, x, y), CellColour(y / 5, x / 4)) << x << ", " << y;
  }
  EXPECT_EQ(std::vector<std::uint8_t>(spare, spare + store.stride), spareBefore);
}

TEST_F(DrawShownCellsTest, TargetWithoutPixelsIsLeftAlone) {
  OImg picture;
  MakePicture(picture, 2, 2);
  // One cell is shown, so the draw has something to paint and must stop because of the bitmap.
  MarkCell(picture, 0, 0);
  OBitmap empty;
  DrawShownCells(picture, empty, font_);
  EXPECT_EQ(empty.store->pixels, nullptr);
}

}  // namespace
}  // namespace charveil

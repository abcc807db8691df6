// The converter: grid choice, glyph sets, the per-pixel least-squares cell
// choice, and the convert command end to end through the screensaver's
// picture loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "art/font.h"
#include "art/picture.h"
#include "convert/converter.h"
#include "convert/distance_converter.h"
#include "convert/screen_picture.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// Each row is worked out in screen pixels, because glyphs are not square. For a 512 x 512 image
// and 8 x 12 glyphs, 64 rows give 768 pixels of height, the same width is wanted, and 768 / 8
// gives 96 columns.
TEST(ConvertGrid, FitsTheScreenWithTheImageAspect) {
  struct Case {
    std::int32_t imageWidth, imageHeight, glyphWidth, glyphHeight;
    // A zero side is left for ChooseGrid to derive, so `{}` derives both. With {64, 0}, 64 columns
    // of 8 pixels are 512 pixels wide, 4:3 makes that 384 pixels high, and 384 / 12 gives 32 rows.
    GridSize requested, expected;
  };
  // The uneven cases pin the rounding: 100 x 2000 at 768 pixels high is 38.4 wide, or 4.8 columns,
  // which becomes 5, while 2000 x 100 comes to 4.27 rows and becomes 4. In the last case 100
  // columns would ask for about 6667 rows; the rows stop at 64 and the columns stay at 100
  // although the aspect is lost.
  const std::vector<Case> cases = {
      {1024, 768, 8, 12, {}, {128, 64}},       // fills the screen exactly
      {512, 512, 8, 12, {}, {96, 64}},         // square: 768 x 768 pixels
      {2000, 100, 8, 12, {}, {128, 4}},        // wide: limited by the width
      {100, 2000, 8, 12, {}, {5, 64}},         // tall: limited by the height
      {1024, 768, 6, 12, {}, {170, 64}},       // 1024 / 6 columns
      {1024, 768, 2, 2, {}, {256, 192}},       // 256 cells a side at most
      {1024, 768, 255, 255, {}, {4, 3}},       // the largest glyphs
      {1024, 768, 8, 12, {64, 0}, {64, 32}},   // rows follow the columns
      {1024, 768, 8, 12, {0, 10}, {20, 10}},   // columns follow the rows
      {1024, 768, 8, 12, {7, 9}, {7, 9}},      // both as given
      {10, 1000, 8, 12, {100, 0}, {100, 64}},  // the derived side is capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight) + " font " +
                 std::to_string(c.glyphWidth) + "x" + std::to_string(c.glyphHeight));
    GridSize grid;
    std::string error;
    // The upper limit depends on the font, so ScreenGrid is called anew for each case. A failed
    // choice ends the test here, before `grid` is compared.
    ASSERT_TRUE(ChooseGrid(c.imageWidth, c.imageHeight, c.glyphWidth, c.glyphHeight, c.requested,
                           ScreenGrid(c.glyphWidth, c.glyphHeight, 1024, 768), &grid, &error))
        << error;
    EXPECT_EQ(grid.columns, c.expected.columns);
    EXPECT_EQ(grid.rows, c.expected.rows);
  }
}

// 129 and 65 are each one past the limit passed in, and the message has to quote that limit. A
// side given by the user is refused when it is too large, unlike a derived side, which is capped.
TEST(ConvertGrid, RefusesGridsTheScreenCannotHold) {
  GridSize grid;
  std::string error;
  EXPECT_FALSE(ChooseGrid(100, 100, 8, 12, {129, 0}, {128, 64}, &grid, &error));
  EXPECT_NE(error.find("--columns must be 1..128"), std::string::npos) << error;
  EXPECT_FALSE(ChooseGrid(100, 100, 8, 12, {0, 65}, {128, 64}, &grid, &error));
  EXPECT_NE(error.find("--rows must be 1..64"), std::string::npos) << error;
  // Zero means "derive this side", so a negative count must not be taken for it.
  EXPECT_FALSE(ChooseGrid(100, 100, 8, 12, {-1, 0}, {128, 64}, &grid, &error));
}

// The test image is built to match the tiny font: at 2 x 2 cells every cell can be drawn exactly
// by one glyph, so the expected glyphs and colours can be written down without running the
// converter.
class ConvertWithTinyFont : public TinyFontTest {
 protected:
  // 2 x 2 cells of 4 x 4 pixels: solid red, black, green over black (a
  // sharp edge halfway down), black over blue.
  RgbaImage Quadrants() const {
    RgbaImage image = SolidImage(8, 8, 0, 0, 0);
    FillRect(image, 0, 0, 4, 4, 200, 0, 0);
    // Rows 4 and 5 are the top half of the lower left cell, which is where '^' has its ink. The
    // next rectangle covers rows 6 and 7 of the lower right cell, the ink of '_'.
    FillRect(image, 0, 4, 4, 2, 0, 180, 0);
    FillRect(image, 4, 6, 4, 2, 0, 0, 160);
    return image;
  }
};

// One vector is reused for all the calls and compared whole, so a parser that added to the old
// codes instead of replacing them would fail here.
TEST_F(ConvertWithTinyFont, GlyphSets) {
  std::vector<std::uint8_t> codes;
  std::string error;
  ASSERT_TRUE(ParseGlyphSet("printable", ink_, &codes, &error));
  // Codes 32 to 126 inclusive are 95. Most of them are blank in the tiny font, and this set keeps
  // them all the same.
  EXPECT_EQ(codes.size(), 95u);
  EXPECT_EQ(codes.front(), 32);
  EXPECT_EQ(codes.back(), 126);
  // Here the blank codes fold into one: the font's three inked glyphs stay and the space stands
  // for the rest.
  ASSERT_TRUE(ParseGlyphSet("all", ink_, &codes, &error));
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{' ', '#', '^', '_'}));
  // The second '#' is dropped and the result is in code order, 32, 35, 95, not in the order typed.
  ASSERT_TRUE(ParseGlyphSet("#_ #", ink_, &codes, &error));
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{' ', '#', '_'}));
  // The text is read as UTF-8 and mapped to the font's codes: U+2588 becomes 219 and U+2591
  // becomes 176. No space is added to a set that does not name one.
  ASSERT_TRUE(ParseGlyphSet("\xE2\x96\x88\xE2\x96\x91", ink_, &codes, &error));  // full and light shade
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{176, 219}));
  EXPECT_FALSE(ParseGlyphSet("", ink_, &codes, &error));
  EXPECT_FALSE(ParseGlyphSet("\xE2\x82\xAC", ink_, &codes, &error));  // the euro sign has no code
  // The byte 0xFF cannot occur in valid UTF-8, so this fails in decoding, whereas the euro sign
  // decodes and then finds no code.
  EXPECT_FALSE(ParseGlyphSet("\xFF", ink_, &codes, &error));
}

TEST_F(ConvertWithTinyFont, PicksTheGlyphAndColourOfLeastError) {
  const std::vector<std::uint8_t> printable = [&] {
    std::vector<std::uint8_t> codes;
    std::string error;
    ParseGlyphSet("printable", ink_, &codes, &error);
    return codes;
  }();
  // Cells come out row by row: top left, top right, bottom left, bottom right. The black cell
  // could be drawn without error by any glyph coloured black, so the expectation also settles that
  // tie in favour of the space with colour zero.
  const PictureContent picture = ConvertByPixels(Quadrants(), ink_, {2, 2}, printable);
  ASSERT_EQ(picture.width, 2);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(picture.glyphs, (std::vector<std::uint8_t>{'#', ' ', '^', '_'}));
  EXPECT_EQ(picture.colors, (std::vector<std::uint8_t>{200, 0, 0, 0, 0, 0, 0, 180, 0, 0, 0, 160}));

  // A cell half grey and half black is best drawn as the half glyph, but
  // with only the full one the mean over the whole cell wins.
  RgbaImage half = SolidImage(4, 4, 0, 0, 0);
  FillRect(half, 0, 0, 4, 2, 100, 100, 100);
  // Eight pixels of 100 and eight of 0 have the mean 50. Drawing '#' in 50 leaves a squared error
  // of 16 x 2500 = 40000 per channel, against 8 x 10000 = 80000 for the blank.
  const PictureContent full = ConvertByPixels(half, ink_, {1, 1}, {' ', '#'});
  EXPECT_EQ(full.glyphs, (std::vector<std::uint8_t>{'#'}));
  EXPECT_EQ(full.colors, (std::vector<std::uint8_t>{50, 50, 50}));
}

TEST_F(ConvertWithTinyFont, ScalesTheImageToTheGrid) {
  // 80 x 80 pixels onto 2 x 2 cells of 4 x 4: each quadrant averages down.
  RgbaImage image = SolidImage(80, 80, 0, 0, 0);
  // Each target pixel covers 10 x 10 source pixels and the rectangles end on multiples of 40, so
  // no average mixes two colours and the results can be compared exactly.
  FillRect(image, 0, 0, 40, 40, 240, 120, 60);
  FillRect(image, 40, 40, 40, 40, 10, 20, 30);
  const PictureContent picture = ConvertByPixels(image, ink_, {2, 2}, {' ', '#'});
  EXPECT_EQ(picture.glyphs, (std::vector<std::uint8_t>{'#', ' ', ' ', '#'}));
  EXPECT_EQ(std::vector<std::uint8_t>(picture.colors.begin(), picture.colors.begin() + 3),
            (std::vector<std::uint8_t>{240, 120, 60}));
  // There are three bytes to a cell, so the fourth cell's colour starts at 9.
  EXPECT_EQ(std::vector<std::uint8_t>(picture.colors.begin() + 9, picture.colors.end()),
            (std::vector<std::uint8_t>{10, 20, 30}));
}

TEST_F(ConvertWithTinyFont, CommandWritesAPictureTheScreensaverLoads) {
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("in.png"), Quadrants(), &error)) << error;
  const ToolResult run = RunTool({"convert", dir_.File("in.png"), "--font", dir_.File("f.fnt"), "--out",
                                  dir_.File("out.asc"), "--quality", "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 8 x 8 pixels grow to the largest 4 x 4-cell grid of the screen: 192 x 192.
  EXPECT_EQ(run.out, "columns=192 rows=192\n");

  // Each method, and the distance method without being asked for it.
  std::vector<std::uint8_t> printable;
  // The command gets no `--glyphs` below, so the expected pictures rest on its default being the
  // printable set.
  ASSERT_TRUE(ParseGlyphSet("printable", ink_, &printable, &error));
  struct Case {
    std::vector<std::string> method;
    PictureContent expected;
  };
  // The expected pictures come from calling the converters directly on the unsaved image. Only the
  // columns are passed to the command; the square image and square glyphs make it derive the
  // second row.
  const std::vector<Case> cases = {
      {{}, ConvertByDistance(Quadrants(), ink_, {2, 2}, printable)},
      {{"--method", "distance"}, ConvertByDistance(Quadrants(), ink_, {2, 2}, printable)},
      {{"--method", "pixel"}, ConvertByPixels(Quadrants(), ink_, {2, 2}, printable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.empty() ? "default" : c.method[1]);
    std::vector<std::string> args = {"convert", dir_.File("in.png"), "--font", dir_.File("f.fnt"), "--out",
                                     dir_.File("small.asc"), "--columns", "2", "--quality", "100"};
    args.insert(args.end(), c.method.begin(), c.method.end());
    const ToolResult small = RunTool(args);
    ASSERT_EQ(small.status, 0) << small.err;
    OImg picture;
    ASSERT_TRUE(picture.LoadPicture(dir_.File("small.asc").c_str()));
    // The size is asserted before the loop, which reads four cells by index.
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 2);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(picture.cells[i].glyph, c.expected.glyphs[i]);
      // The colour plane is a JPEG: close, not exact.
      EXPECT_NEAR(picture.cells[i].red, c.expected.colors[3 * i], 6);
      EXPECT_NEAR(picture.cells[i].green, c.expected.colors[3 * i + 1], 6);
      EXPECT_NEAR(picture.cells[i].blue, c.expected.colors[3 * i + 2], 6);
    }
  }
}

TEST_F(ConvertWithTinyFont, CommandGivesTheSameBytesEveryTime) {
  std::string error;
  RgbaImage image = SolidImage(64, 48, 0, 0, 0);
  // Each rectangle is 9 x 7 but the step is only 7 and 5, so neighbours overlap and many cells
  // hold mixed colours. At i = 7 the rectangle ends at (58, 42), inside the image, and 30 * 7 =
  // 210 still fits a byte.
  for (std::int32_t i = 0; i < 8; ++i) FillRect(image, 7 * i, 5 * i, 9, 7, 30 * i, 255 - 30 * i, 90);
  ASSERT_TRUE(tools::WritePng(dir_.File("in.png"), image, &error)) << error;
  for (const char* method : {"distance", "pixel"}) {
    SCOPED_TRACE(method);
    std::vector<std::vector<std::uint8_t>> files;
    for (const char* name : {"one.asc", "two.asc"}) {
      const ToolResult run = RunTool({"convert", dir_.File("in.png"), "--font", dir_.File("f.fnt"), "--out",
                                      dir_.File(name), "--columns", "16", "--method", method});
      ASSERT_EQ(run.status, 0) << run.err;
      files.push_back(ReadFile(dir_.File(name)));
    }
    // Two empty files would also compare equal.
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]);
  }
}

TEST_F(ConvertWithTinyFont, CommandRefusesBadInputNamingTheFile) {
  WriteFile(dir_.File("text.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  WriteFile(dir_.File("empty.jpg"), {});
  WriteFile(dir_.File("bad.fnt"), {0xAB, 1, 2, 3});
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("in.png"), Quadrants(), &error)) << error;
  struct Case {
    const char* name;
    std::string image;
    std::string font;
    std::vector<std::string> extra;
    // Text that standard error must contain: the path at fault, or the option when the value given
    // to it is wrong.
    std::string named;
    std::string out;
  };
  const std::string out = dir_.File("out.asc");
  // Each case spoils one thing in a command that would otherwise work. 257 columns is one more
  // than the screen holds, since 1024 / 4 is 256.
  const std::vector<Case> cases = {
      {"unknown format", dir_.File("text.png"), dir_.File("f.fnt"), {}, dir_.File("text.png"), out},
      {"empty image", dir_.File("empty.jpg"), dir_.File("f.fnt"), {}, dir_.File("empty.jpg"), out},
      {"missing image", dir_.File("none.png"), dir_.File("f.fnt"), {}, dir_.File("none.png") + ": no such file", out},
      {"missing font", dir_.File("in.png"), dir_.File("none.fnt"), {}, dir_.File("none.fnt") + ": no such file", out},
      {"not a font", dir_.File("in.png"), dir_.File("bad.fnt"), {}, dir_.File("bad.fnt"), out},
      {"grid too wide", dir_.File("in.png"), dir_.File("f.fnt"), {"--columns", "257"}, "--columns must be", out},
      {"glyph not in the code page", dir_.File("in.png"), dir_.File("f.fnt"), {"--glyphs", "\xE2\x82\xAC"},
       "--glyphs", out},
      {"unknown method", dir_.File("in.png"), dir_.File("f.fnt"), {"--method", "blur"},
       "--method: unknown method \"blur\"", out},
      {"unwritable output", dir_.File("in.png"), dir_.File("f.fnt"), {}, dir_.File("no/dir/out.asc"),
       dir_.File("no/dir/out.asc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert", c.image, "--font", c.font, "--out", c.out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // No case here may succeed, so a file found at this path was left by a refused run.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.asc")));
  }
}

}  // namespace
}  // namespace charveil::testing

// The render command: it drives the reveal as the screensaver does and
// writes what the back buffer holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/image.h"
#include "common/picture_file.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// Runs the render command on a picture small enough to check cell by cell. SetUp leaves a font and
// a picture in a temporary folder, Render runs the tool on them with a test's extra options, and
// Output reads back the PNG it wrote. GoogleTest builds a new fixture for each test, so no output
// carries over from one test to another.
class RenderTinyPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTinyFont(dir_.File("f.fnt"));
    // 3 x 2 cells: '#' everywhere, each its own grey level 40, 80, ... 240.
    PictureContent content;
    content.width = 3;
    content.height = 2;
    content.glyphs.assign(6, '#');
    // One value goes in three times, as equal red, green and blue. The sixth cell gets 240, which
    // still fits a byte.
    for (int i = 0; i < 6; ++i) content.colors.insert(content.colors.end(), 3, static_cast<std::uint8_t>(40 * (i + 1)));
    std::string error;
    const std::vector<std::uint8_t> bytes = tools::BuildPictureFile(content, 100, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    WriteFile(dir_.File("p.asc"), bytes);
  }

  ToolResult Render(std::vector<std::string> extra) {
    std::vector<std::string> args = {"render", "--font", dir_.File("f.fnt"), "--picture", dir_.File("p.asc"),
                                     "--out", dir_.File("out.png")};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }

  RgbaImage Output() {
    RgbaImage image;
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failed read the
    // caller's own size check has to stop the test before it touches pixels.
    EXPECT_TRUE(tools::ReadImage(dir_.File("out.png"), &image, &error)) << error;
    return image;
  }

  TempDir dir_;
};

TEST_F(RenderTinyPicture, ReportsTheTicksOfEachEffect) {
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  // Without --ticks the run stops at the tick that completes the picture, so effect 3 reports 9
  // three times. With --ticks the count is exact: 5 goes on past completion while complete_tick
  // stays 1, and 3 stops effect 3 too early, which prints none. Zero ticks is accepted too. Effect
  // 0 is given a fixed seed.
  const std::vector<Case> cases = {
      {{"--effect", "4"}, "ticks=1\nphase_one_tick=1\ncomplete_tick=1\n"},
      {{"--effect", "4", "--until-complete"}, "ticks=1\nphase_one_tick=1\ncomplete_tick=1\n"},
      {{"--effect", "4", "--ticks", "5"}, "ticks=5\nphase_one_tick=1\ncomplete_tick=1\n"},
      {{"--effect", "3", "--ticks", "3"}, "ticks=3\nphase_one_tick=none\ncomplete_tick=none\n"},
      {{"--effect", "3"}, "ticks=9\nphase_one_tick=9\ncomplete_tick=9\n"},
      {{"--effect", "0", "--seed", "7"}, "ticks=50\nphase_one_tick=50\ncomplete_tick=50\n"},
      {{"--effect", "2", "--ticks", "0"}, "ticks=0\nphase_one_tick=none\ncomplete_tick=none\n"},
  };
  for (const Case& c : cases) {
    const ToolResult run = Render(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.printed);
  }
}

TEST_F(RenderTinyPicture, WritesTheShownCellsOverTheBackground) {
  RgbaImage white = SolidImage(1024, 768, 255, 255, 255);
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("white.png"), white, &error)) << error;
  // The same finished picture is drawn twice, so the cells must match in both runs and only the
  // pixels around them may differ.
  for (const bool withBackground : {false, true}) {
    SCOPED_TRACE(withBackground ? "white background" : "black buffer");
    std::vector<std::string> args = {"--effect", "4", "--until-complete"};
    if (withBackground) args.insert(args.end(), {"--background", dir_.File("white.png")});
    const ToolResult run = Render(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const RgbaImage image = Output();
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 768);
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Samples a pixel inside the cell, off its corner. Row 1, column 2 must be near 40 * (3 +
        // 2 + 1) = 240; the tolerance of 4 is far below the step of 40, so a neighbouring cell's
        // grey cannot pass.
        const std::uint8_t* p = image.At(column * kTinyGlyph + 1, row * kTinyGlyph + 2);
        EXPECT_NEAR(p[0], 40 * (row * 3 + column + 1), 4) << row << "," << column;
      }
    }
    // The picture sits in the top left corner. These points are the first pixel to its right, the
    // first below it and the last of the screen, each read from a different colour channel.
    const std::uint8_t outside = withBackground ? 255 : 0;
    EXPECT_EQ(image.At(3 * kTinyGlyph, 0)[0], outside);
    EXPECT_EQ(image.At(0, 2 * kTinyGlyph)[1], outside);
    EXPECT_EQ(image.At(1023, 767)[2], outside);
  }
}

TEST_F(RenderTinyPicture, RefusesBadInputNamingTheFile) {
  WriteFile(dir_.File("bad.asc"), {0xAB, 0, 0, 0, 0, 0, 1, 0, 1, 0, '#'});
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("small.png"), SolidImage(10, 10, 0, 0, 0), &error)) << error;
  const std::string font = dir_.File("f.fnt");
  const std::string picture = dir_.File("p.asc");
  struct Case {
    std::string font;
    std::string picture;
    std::vector<std::string> extra;
    std::string named;
  };
  // A missing file and an unreadable one get different messages, so the picture also serves as a
  // font that exists but cannot be read. The small background is a valid PNG and fails on its size
  // alone. The last two cases are about options, and there the message must name the option
  // instead of a file.
  const std::vector<Case> cases = {
      {font, dir_.File("none.asc"), {"--effect", "4"}, dir_.File("none.asc") + ": no such file"},
      {font, dir_.File("bad.asc"), {"--effect", "4"}, dir_.File("bad.asc") + ": not a readable picture"},
      {dir_.File("none.fnt"), picture, {"--effect", "4"}, dir_.File("none.fnt") + ": no such file"},
      {picture, picture, {"--effect", "4"}, picture + ": not a readable font"},
      {font, picture, {"--effect", "4", "--background", dir_.File("small.png")},
       dir_.File("small.png") + ": the background must be 1024x768"},
      {font, picture, {"--effect", "12"}, "--effect"},
      {font, picture, {"--effect", "4", "--ticks", "3", "--until-complete"}, "--until-complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // Render always passes the fixture's own font and picture, so the command line is built here
    // to vary them.
    std::vector<std::string> args = {"render", "--font", c.font, "--picture", c.picture, "--out",
                                     dir_.File("out.png")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolResult run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // Nothing in this test writes out.png beforehand, so finding it would mean a refused run had
    // still produced output.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.png")));
  }
}

}  // namespace
}  // namespace charveil::testing

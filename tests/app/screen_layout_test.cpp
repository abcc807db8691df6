// The screen laid out for the display: the scale and grid of common displays, the fixed screen's cases, and
// the show on a display of its own size, which shows the fixed screen's frames centred, tick for tick.
#include "app/screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "art/reveal.h"
#include "platform/headless/headless_host.h"
#include "show_files.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

// At scale s a display gets width / (8 * s) columns and height / (12 * s) rows, rounded down. 3440
// x 1440 at scale 2 gives 3440 / 16 = 215 columns and 1440 / 24 = 60 rows.
TEST(ScreenLayout, CommonDisplaysGetAWholeScaleAndAGridWithinTheFormat) {
  struct Case {
    std::int32_t width, height, scale, columns, rows;
  };
  // The last two rows sit on either side of the column limit. 2048 / 8 is 256 columns and stays at
  // scale 1, while 2056 / 8 would be 257, so the scale goes to 2 and the grid drops to 128 x 32.
  // The scale is not always the smallest that fits: 7680 x 4320 would make 240 x 90 cells at scale
  // 4, yet 5 is expected.
  const Case cases[] = {
      {1366, 768, 1, 170, 64},   {1920, 1080, 1, 240, 90}, {1920, 1200, 1, 240, 100},
      {2560, 1440, 2, 160, 60},  {3440, 1440, 2, 215, 60}, {3840, 2160, 2, 240, 90},
      {5120, 2880, 3, 213, 80},  {1080, 1920, 1, 135, 160}, {1280, 1024, 1, 160, 85},
      {7680, 4320, 5, 192, 72},  {2048, 768, 1, 256, 64},   {2056, 768, 2, 128, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const ScreenLayout layout = LayOutScreen(c.width, c.height, 8, 12, false);
    EXPECT_EQ(layout.scale, c.scale);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    // The layout's size is in unscaled pixels and holds whole cells only, so 1366 pixels at scale
    // 1 become 170 * 8 = 1360.
    EXPECT_EQ(layout.width, c.columns * 8);
    EXPECT_EQ(layout.height, c.rows * 12);
    // What is left of the display is less than a cell at the scale.
    EXPECT_LT(c.width - layout.width * layout.scale, 8 * layout.scale);
    EXPECT_LT(c.height - layout.height * layout.scale, 12 * layout.scale);
    EXPECT_EQ(layout.mode().scale, c.scale);
  }
}

TEST(ScreenLayout, TheFixedScreenWhereAskedForOrWhereTheDisplayCannotHoldIt) {
  struct Case {
    const char* name;
    std::int32_t width, height, cellWidth, cellHeight;
    bool fixedScreen;
  };
  // A display of exactly 1024 x 768 gets the fixed screen without being asked. One dimension that
  // is too small is enough to force it, however large the other is, and so is a font without a
  // cell size, which leaves nothing to divide the display by.
  const Case cases[] = {
      {"asked for", 1920, 1080, 8, 12, true},
      {"exactly 1024 x 768", 1024, 768, 8, 12, false},
      {"not known", 0, 0, 8, 12, false},
      {"the settings' preview", 565, 317, 8, 12, false},
      {"narrower than the fixed screen", 1000, 1200, 8, 12, false},
      {"lower than the fixed screen", 1920, 700, 8, 12, false},
      {"no font", 1920, 1080, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenLayout layout = LayOutScreen(c.width, c.height, c.cellWidth, c.cellHeight, c.fixedScreen);
    EXPECT_TRUE(layout.fixed());
    EXPECT_EQ(layout.width, 1024);
    EXPECT_EQ(layout.height, 768);
    const platform::DisplayMode mode = layout.mode();
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    EXPECT_EQ(mode.bitsPerPixel, 16);
    // Scale 0 marks the fixed screen's mode; a display's own layout has a scale of 1 or more.
    EXPECT_EQ(mode.scale, 0);
    EXPECT_EQ(layout.CentreX(400), 0) << "the fixed screen places everything as it always did";
    EXPECT_EQ(layout.CentreY(300), 0);
  }
  // The grid is checked apart from the table because the case with no font has no cell to count
  // by: 1024 / 8 = 128 columns and 768 / 12 = 64 rows.
  EXPECT_EQ(LayOutScreen(1920, 1080, 8, 12, true).columns, 128);
  EXPECT_EQ(LayOutScreen(1920, 1080, 8, 12, true).rows, 64);
}

constexpr std::uint32_t kIntroColor = 0x3366CC;

// The picture's 128 x 64 cells of 8 x 12 pixels fill the fixed screen exactly. The clip must be
// written with the key that the tests give to OMainWindow.
void WriteFullShow(const TempDir& dir) {
  testing::WriteShowPicture(dir.File("full.asc"), 128, 64);
  testing::WriteShowFont(dir.File("f001.fnt"));
  testing::WriteShowClip(dir.File("intro.clp"), 400, 400, kIntroColor, ClipKey::Default());
}

// The pixels are three bytes each, row after row without padding, at the unscaled size;
// CentredCopy indexes them that way.
struct ShowRun {
  std::vector<std::uint8_t> screen;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t scale = 0;
};

ShowRun RunShow(const TempDir& dir, std::int32_t displayWidth, std::int32_t displayHeight, bool fixedScreen,
                std::int64_t ticks) {
  // Every run starts its clock at the same value, so two runs of equal length differ only in the
  // display and the fixedScreen flag and can be compared byte for byte.
  platform::HeadlessHost host(4321);
  host.output().displayWidth = displayWidth;
  host.output().displayHeight = displayHeight;
  OMainWindow window(host, dir.path(), ClipKey::Default());
  window.fixedScreen = fixedScreen;
  window.stopAfterTicks = ticks;
  EXPECT_EQ(RunMainWindow(window, host, 1), 0);
  // A run that ended at another tick would leave a different frame, and comparing it would prove
  // nothing.
  EXPECT_EQ(window.tickCount, ticks);
  return {host.output().screen(), host.output().screenWidth(), host.output().screenHeight(),
          host.output().modeScale()};
}

// Whether `shown` is `fixed` centred in it (cut evenly where it is smaller), black around it.
::testing::AssertionResult CentredCopy(const ShowRun& fixed, const ShowRun& shown) {
  // Both offsets turn negative where the shown screen is smaller. For 1280 x 720 against 1024 x
  // 768, left is 128 and top is -24, so shown row 0 is compared with fixed row 24, and the rows
  // cut off are not looked at.
  const std::int32_t left = (shown.width - fixed.width) / 2;
  const std::int32_t top = (shown.height - fixed.height) / 2;
  for (std::int32_t y = 0; y < shown.height; ++y) {
    for (std::int32_t x = 0; x < shown.width; ++x) {
      const std::int32_t fx = x - left;
      const std::int32_t fy = y - top;
      const bool inside = fx >= 0 && fy >= 0 && fx < fixed.width && fy < fixed.height;
      for (std::int32_t c = 0; c < 3; ++c) {
        const std::uint8_t want = inside ? fixed.screen[(static_cast<std::size_t>(fy) * fixed.width + fx) * 3 + c] : 0;
        if (shown.screen[(static_cast<std::size_t>(y) * shown.width + x) * 3 + c] != want) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenLayout, TheDisplaysOwnScreenShowsTheFixedScreensFramesCentredTickForTick) {
  TempDir dir;
  WriteFullShow(dir);
  struct Case {
    std::int32_t width, height;
    std::int32_t screenWidth, screenHeight, scale;
  };
  const Case cases[] = {
      {1920, 1080, 1920, 1080, 1},
      {1366, 768, 1360, 768, 1},
      {2560, 1440, 1280, 720, 2},  // the 1024 x 768 composition cut by 24 rows above and below
      {1024, 768, 1024, 768, 0},   // the display of the fixed screen's size has the fixed screen
  };
  // In the intro, in the first effect's reveal, and in a later picture's.
  for (const std::int64_t ticks : {600, 1400, 5000}) {
    // The reference is made anew for each tick count, on a display large enough for its own
    // layout, so that only the flag brings up the fixed screen.
    const ShowRun fixed = RunShow(dir, 1920, 1080, true, ticks);
    ASSERT_EQ(fixed.width, 1024);
    ASSERT_EQ(fixed.scale, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " after " + std::to_string(ticks));
      const ShowRun shown = RunShow(dir, c.width, c.height, false, ticks);
      ASSERT_EQ(shown.width, c.screenWidth);
      ASSERT_EQ(shown.height, c.screenHeight);
      EXPECT_EQ(shown.scale, c.scale);
      EXPECT_TRUE(CentredCopy(fixed, shown));
    }
  }
}

TEST(ScreenLayout, ABurstOfNewSizesIsLaidOutOnceAtTheLastWithTheScreenCentredInIt) {
  TempDir dir;
  WriteFullShow(dir);
  platform::HeadlessHost host(77);
  host.output().displayWidth = 1920;
  host.output().displayHeight = 1080;
  OMainWindow window(host, dir.path(), ClipKey::Default());
  // With the picture held, the frames before and after the resize have the same content and can be
  // compared.
  window.schedule.holdLimit = 1000000;  // the first picture stays
  // This bounds the run; it has to leave room for the intro, the reveal and the new layout after
  // the burst.
  window.stopAfterTicks = 20000;
  ShowRun before;
  std::int32_t modesBefore = 0;
  bool resized = false;
  ShowRun after;
  host.output().SetPresentObserver([&](std::int64_t) {
    // The sizes are sent once, at the first present where the intro is over and the picture is
    // fully revealed. Any earlier, the animation would change the pixels between the two captures.
    if (!resized && window.picture != nullptr && window.schedule.introCounter >= PictureSchedule::kIntroEnd &&
        RevealSettled(*window.picture)) {
      // A held picture: nothing changes on the screen but the size.
      before = {host.output().screen(), host.output().screenWidth(), host.output().screenHeight(), 0};
      modesBefore = host.output().modesSet();
      // All three messages are queued before the pump can handle the first, so the display already
      // reports 1280 x 1024 by then.
      for (const auto& [width, height] : {std::pair{1600, 900}, {2560, 1440}, {1280, 1024}}) {
        host.output().displayWidth = width;
        host.output().displayHeight = height;
        host.QueueMessage({platform::MessageKind::Size, 0, 0});
      }
      resized = true;
    } else if (resized && after.width == 0) {
      // Only the first present after the burst is kept, since the width is no longer 0 afterwards.
      // A layout made for one of the earlier sizes would show up here. The scale is left at 0
      // because CentredCopy ignores it.
      after = {host.output().screen(), host.output().screenWidth(), host.output().screenHeight(), 0};
    }
  });
  EXPECT_EQ(RunMainWindow(window, host, 1), 0);
  // Without the resize both captures would be empty and the comparison would pass without checking
  // a pixel.
  ASSERT_TRUE(resized);
  EXPECT_EQ(host.output().modesSet(), modesBefore + 1) << "one layout for the burst";
  EXPECT_EQ(after.width, 1280);
  // 1024 / 12 gives 85 whole rows, and 85 * 12 = 1020.
  EXPECT_EQ(after.height, 1020);
  EXPECT_EQ(host.output().modeScale(), 1);
  // The first capture is 1920 x 1080, so 320 columns and 30 rows are cut from each side. The
  // picture began at (448, 156) and now begins at (128, 126), which is again the centre.
  EXPECT_TRUE(CentredCopy(before, after));
}

}  // namespace
}  // namespace charveil

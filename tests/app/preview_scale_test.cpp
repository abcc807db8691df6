// The preview's scaling step: the intro screen of a real start-up, scaled
// into a 152 x 112 window as the settings dialog's preview shows it, against
// an area average computed here; and frames that lie partly off the screen.
#include "imaging/screen_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/main_window.h"
#include "platform/headless/headless_host.h"
#include "show_files.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

constexpr std::int32_t kScreenWidth = 1024;
constexpr std::int32_t kScreenHeight = 768;
constexpr std::int32_t kWindowWidth = 152;
constexpr std::int32_t kWindowHeight = 112;
constexpr std::uint8_t kUntouched = 0xA5;

// A 32-bit window with a guard band around it, so that a write outside the
// window shows up.
struct Window {
  static constexpr std::int32_t kGuard = 8;
  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> bytes;

  Window(std::int32_t w, std::int32_t h)
      : width(w), height(h), bytes(static_cast<std::size_t>((w + 2 * kGuard) * 4) * (h + 2 * kGuard), kUntouched) {}
  std::ptrdiff_t step() const { return std::ptrdiff_t{width + 2 * kGuard} * 4; }
  std::uint8_t* origin() { return bytes.data() + kGuard * step() + kGuard * 4; }
  const std::uint8_t* Pixel(std::int32_t x, std::int32_t y) const {
    return bytes.data() + (y + kGuard) * step() + (x + kGuard) * 4;
  }
  bool Inside(std::int64_t offset) const {
    const std::int64_t row = offset / step() - kGuard;
    const std::int64_t column = (offset % step()) / 4 - kGuard;
    return row >= 0 && row < height && column >= 0 && column < width;
  }
};

// The exact area average of the screen over pixel (x, y) of the fitted
// rectangle, at `scaleX` x `scaleY` window pixels per screen pixel.
double AreaAverage(const OBitmap& screen, std::int32_t channel, std::int32_t x, std::int32_t y, double scaleX,
                   double scaleY) {
  const double x0 = x / scaleX;
  const double x1 = (x + 1) / scaleX;
  const double y0 = y / scaleY;
  const double y1 = (y + 1) / scaleY;
  double sum = 0;
  for (auto sy = static_cast<std::int32_t>(y0); sy < y1 && sy < screen.height(); ++sy) {
    const double h = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
    for (auto sx = static_cast<std::int32_t>(x0); sx < x1 && sx < screen.width(); ++sx) {
      const double w = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
      sum += w * h * screen.Row(sy)[sx * 3 + channel];
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

TEST(PreviewScale, TheIntroScreenShrinksIntoThePreviewByAreaAverage) {
  testing::TempDir dir;
  testing::WriteShowPicture(dir.File("only.asc"), 4, 3);
  testing::WriteShowFont(dir.File("f001.fnt"));
  // Not a whole number of screen pixels per preview pixel on either axis,
  // and edges that fall inside preview pixels.
  testing::WriteShowClip(dir.File("intro.clp"), 400, 300, 0x3366CC, ClipKey::Default());
  platform::HeadlessHost host;
  OMainWindow show(host, dir.path(), ClipKey::Default());
  ASSERT_TRUE(show.Create("Main", "OMainWindow", kScreenWidth, kScreenHeight, 1));
  const OBitmap& screen = show.backBuffer;
  ASSERT_EQ(screen.width(), kScreenWidth);

  Window window(kWindowWidth, kWindowHeight);
  ScreenScaler scaler;
  const FitRect drawn = scaler.Scale(screen.Row(0), RowStep(screen.store->stride), {0, 0, kScreenWidth, kScreenHeight},
                                     kScreenWidth, kScreenHeight, window.origin(), window.step(), kWindowWidth,
                                     kWindowHeight);
  // 4:3 in 152 x 112: full height, 149 wide (112 x 4 / 3 rounded), centred.
  const FitRect fitted{1, 0, 149, 112};
  EXPECT_EQ(drawn, fitted);

  const double scaleX = fitted.width / double{kScreenWidth};
  const double scaleY = fitted.height / double{kScreenHeight};
  for (std::int32_t y = 0; y < kWindowHeight; ++y) {
    for (std::int32_t x = 0; x < kWindowWidth; ++x) {
      const std::uint8_t* pixel = window.Pixel(x, y);
      if (x < fitted.x || x >= fitted.x + fitted.width) {
        // The bands beside the screen are not the scaler's to draw.
        ASSERT_EQ(pixel[0], kUntouched) << x << ", " << y;
        continue;
      }
      for (std::int32_t c = 0; c < 3; ++c) {
        const double expected = AreaAverage(screen, c, x - fitted.x, y - fitted.y, scaleX, scaleY);
        ASSERT_NEAR(pixel[c], expected, 1.5) << "pixel (" << x << ", " << y << ") channel " << c;
      }
      ASSERT_EQ(pixel[3], 0) << x << ", " << y;
    }
  }
  // The intro's inside keeps its colour exactly.
  const std::uint8_t* inside = window.Pixel(fitted.x + 75, 50);
  EXPECT_EQ(inside[0], 0xCC);
  EXPECT_EQ(inside[1], 0x66);
  EXPECT_EQ(inside[2], 0x33);
}

TEST(PreviewScale, FramesPartlyOffTheScreenDrawOnlyTheirPartOnIt) {
  // A white 100 x 100 frame; the screen is 200 x 100, the window 100 x 50,
  // so one screen pixel is half a window pixel.
  OBitmap frame(100, 100);
  struct Case {
    FitRect placed;  // where the frame lies on the screen
    FitRect drawn;   // the window pixels it may write
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, {0, 0, 50, 50}},
      {{150, 0, 100, 100}, {75, 0, 25, 50}},    // right half off the screen
      {{-60, -20, 100, 100}, {0, 0, 20, 40}},   // above and left of it
      {{200, 0, 100, 100}, {0, 0, 0, 0}},       // wholly beside it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "frame at " << c.placed.x << ", " << c.placed.y);
    Window window(100, 50);
    ScreenScaler scaler;
    const FitRect rewritten = scaler.Scale(frame.Row(0), RowStep(frame.store->stride), c.placed, 200, 100,
                                           window.origin(), window.step(), window.width, window.height);
    for (std::size_t i = 0; i < window.bytes.size(); i += 4) {
      const auto offset = static_cast<std::int64_t>(i);
      const std::int64_t x = (offset % window.step()) / 4 - Window::kGuard;
      const std::int64_t y = offset / window.step() - Window::kGuard;
      const bool inDrawn = x >= c.drawn.x && x < c.drawn.x + c.drawn.width && y >= c.drawn.y &&
                           y < c.drawn.y + c.drawn.height;
      if (!window.Inside(offset)) {
        ASSERT_EQ(window.bytes[i], kUntouched) << "written outside the window at " << x << ", " << y;
      } else if (inDrawn) {
        ASSERT_EQ(window.bytes[i], 0xFF) << "not drawn at " << x << ", " << y;
      } else {
        ASSERT_EQ(window.bytes[i], kUntouched) << "drawn beyond the frame at " << x << ", " << y;
      }
    }
    if (c.drawn.width > 0) {
      EXPECT_EQ(rewritten, c.drawn);
    }
  }
}

}  // namespace
}  // namespace charveil

// The preview's scaling step: a screen as the show's start-up draws it (the
// intro's first frame on black), fitted into a 152 x 112 window as the
// settings dialog's preview shows it, against an area average computed here.
#include "platform/fit/fitted_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"
#include "app/screen_layout.h"

namespace charveil {
namespace {

constexpr std::int32_t kWindowWidth = 152;
constexpr std::int32_t kWindowHeight = 112;
constexpr std::uint8_t kUntouched = 0xA5;

// The start-up screen: black, with the intro's 400 x 300 frame of 0x3366CC at (312, 184). Not a whole
// number of screen pixels per preview pixel on either axis, and edges that fall inside preview pixels.
void DrawStartScreen(OBitmap& screen) {
  ASSERT_TRUE(screen.Allocate(kFixedScreenWidth, kFixedScreenHeight, 0));
  for (std::int32_t y = 184; y < 184 + 300; ++y) {
    for (std::int32_t x = 312; x < 312 + 400; ++x) {
      std::uint8_t* pixel = screen.Row(y) + 3 * x;
      pixel[0] = 0xCC;
      pixel[1] = 0x66;
      pixel[2] = 0x33;
    }
  }
}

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
  OBitmap screen;
  ASSERT_NO_FATAL_FAILURE(DrawStartScreen(screen));
  Window window(kWindowWidth, kWindowHeight);
  platform::FittedScreen fitted;
  ASSERT_TRUE(fitted.Configure(kFixedScreenWidth, kFixedScreenHeight, kWindowWidth, kWindowHeight, false));
  platform::Frame frame;
  frame.firstRow = screen.Row(0);
  frame.rowStep = RowStep(screen.store->stride);
  frame.width = kFixedScreenWidth;
  frame.rows = kFixedScreenHeight;
  const PixelRect drawn = fitted.Present(frame, {0, 0, kFixedScreenWidth, kFixedScreenHeight}, window.origin(), window.step());
  // 4:3 in 152 x 112: full height, 149 wide (112 x 4 / 3 rounded), centred.
  const PixelRect target{1, 0, 149, 112};
  EXPECT_EQ(drawn, target);

  const double scaleX = target.width / double{kFixedScreenWidth};
  const double scaleY = target.height / double{kFixedScreenHeight};
  for (std::int32_t y = 0; y < kWindowHeight; ++y) {
    for (std::int32_t x = 0; x < kWindowWidth; ++x) {
      const std::uint8_t* pixel = window.Pixel(x, y);
      if (x < target.x || x >= target.x + target.width) {
        // The bands beside the screen are not the scaler's to draw.
        ASSERT_EQ(pixel[0], kUntouched) << x << ", " << y;
        continue;
      }
      for (std::int32_t c = 0; c < 3; ++c) {
        const double expected = AreaAverage(screen, c, x - target.x, y - target.y, scaleX, scaleY);
        ASSERT_NEAR(pixel[c], expected, 1.5) << "pixel (" << x << ", " << y << ") channel " << c;
      }
      ASSERT_EQ(pixel[3], 0) << x << ", " << y;
    }
  }
  for (std::size_t i = 0; i < window.bytes.size(); ++i) {
    if (!window.Inside(static_cast<std::int64_t>(i))) {
      ASSERT_EQ(window.bytes[i], kUntouched) << "written outside";
    }
  }
  // The intro's inside keeps its colour exactly.
  const std::uint8_t* inside = window.Pixel(target.x + 75, 50);
  EXPECT_EQ(inside[0], 0xCC);
  EXPECT_EQ(inside[1], 0x66);
  EXPECT_EQ(inside[2], 0x33);
}

}  // namespace
}  // namespace charveil

#include "platform/fit/fitted_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace charveil::platform {
namespace {

// A top-down B,G,R frame of one colour.
struct Flat {
  std::int32_t width, height;
  std::vector<std::uint8_t> bytes;
  Flat(std::int32_t w, std::int32_t h, std::uint32_t colour) : width(w), height(h), bytes(std::size_t(w) * h * 3) {
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      bytes[i] = colour & 0xFF;
      bytes[i + 1] = (colour >> 8) & 0xFF;
      bytes[i + 2] = (colour >> 16) & 0xFF;
    }
  }
  Frame At(std::int32_t x, std::int32_t y) const { return {bytes.data(), std::ptrdiff_t{width} * 3, width, height, x, y}; }
};

struct Window {
  std::int32_t width, height;
  std::vector<std::uint32_t> pixels;
  Window(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(std::size_t(w) * h, 0) {}
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  std::ptrdiff_t Step() const { return std::ptrdiff_t{width} * 4; }
  std::uint32_t At(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

// The screen is 8 x 6; the window 20 x 6 shows it at 8 x 6 in the middle (whole factor 1, bands of 6).
TEST(FittedScreen, PartialFramesLandAtTheirPlaceClippedToTheScreen) {
  FittedScreen screen;
  ASSERT_TRUE(screen.Configure(8, 6, 20, 6, false));
  EXPECT_EQ(screen.target(), (FitRect{6, 0, 8, 6}));
  Window window(20, 6);
  const Flat red(4, 4, 0xFF0000);
  // Half of it hangs over the screen's bottom-right corner.
  EXPECT_EQ(screen.Present(red.At(6, 4), window.Data(), window.Step()), (FitRect{12, 4, 2, 2}));
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 20; ++x) {
      EXPECT_EQ(window.At(x, y), x >= 12 && x < 14 && y >= 4 ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.Present(red.At(8, 0), window.Data(), window.Step()), FitRect{});
  EXPECT_EQ(screen.Present(red.At(-4, -4), window.Data(), window.Step()), FitRect{});
  EXPECT_EQ(screen.Present(Frame{}, window.Data(), window.Step()), FitRect{});
}

TEST(FittedScreen, KeepsWhatWasPresentedForANewWindowSize) {
  FittedScreen screen;
  ASSERT_TRUE(screen.Configure(8, 6, 8, 6, false));
  Window small(8, 6);
  const Flat green(8, 6, 0x00FF00);
  screen.Present(green.At(0, 0), small.Data(), small.Step());

  ASSERT_TRUE(screen.Configure(8, 6, 16, 12, false));
  Window large(16, 12);
  EXPECT_EQ(screen.Redraw(large.Data(), large.Step()), (FitRect{0, 0, 16, 12}));
  for (const std::uint32_t pixel : large.pixels) ASSERT_EQ(pixel, 0x00FF00u);

  // A new screen size starts black.
  ASSERT_TRUE(screen.Configure(4, 3, 16, 12, false));
  screen.Redraw(large.Data(), large.Step());
  for (const std::uint32_t pixel : large.pixels) ASSERT_EQ(pixel, 0u);
  EXPECT_FALSE(screen.Configure(0, 3, 16, 12, false));
}

}  // namespace
}  // namespace charveil::platform

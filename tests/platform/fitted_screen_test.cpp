/*
 * Tests the screen copy that sits between partial frames and a window: frames are placed and
 * clipped on the screen, kept in the copy, then scaled into the window. Configure has to succeed
 * before anything is presented or redrawn. Present returns the window rectangle it rewrote, while
 * Redraw paints the window from the copy alone, which lets the tests see what the copy holds. The
 * last test covers the bounded list of rewritten rectangles.
 */
#include "platform/fit/fitted_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace charveil::platform {
namespace {

// A top-down B,G,R frame of one colour.
struct Flat {
  std::int32_t width, height;
  std::vector<std::uint8_t> bytes;
  // The colour is written as 0xRRGGBB; its low byte goes first, which gives the B,G,R order in
  // memory.
  Flat(std::int32_t w, std::int32_t h, std::uint32_t colour) : width(w), height(h), bytes(std::size_t(w) * h * 3) {
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      bytes[i] = colour & 0xFF;
      bytes[i + 1] = (colour >> 8) & 0xFF;
      bytes[i + 2] = (colour >> 16) & 0xFF;
    }
  }
  // The frame points into this object's bytes, so the object must outlive it. Rows follow each
  // other without padding, and x and y are the frame's place on the screen.
  Frame At(std::int32_t x, std::int32_t y) const {
    return {bytes.data(), std::ptrdiff_t{width} * 3, width, height, x, y, {}, {}};
  }
};

struct Window {
  std::int32_t width, height;
  std::vector<std::uint32_t> pixels;
  // Pixels start at 0, the same as black, so a check for 0 alone cannot tell an untouched pixel
  // from one painted black.
  Window(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(std::size_t(w) * h, 0) {}
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  std::ptrdiff_t Step() const { return std::ptrdiff_t{width} * 4; }
  std::uint32_t At(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

// A part that covers any of the test frames whole.
constexpr PixelRect kAll{0, 0, 100, 100};

// The screen is 8 x 6; the window 20 x 6 shows it at 8 x 6 in the middle (whole factor 1, bands of 6).
TEST(FittedScreen, PartialFramesLandAtTheirPlaceClippedToTheScreen) {
  FittedScreen screen;
  ASSERT_TRUE(screen.Configure(8, 6, 20, 6, false));
  // The spare width of 20 - 8 = 12 is split into two bands of 6.
  EXPECT_EQ(screen.target(), (PixelRect{6, 0, 8, 6}));
  Window window(20, 6);
  const Flat red(4, 4, 0xFF0000);
  // Half of it hangs over the screen's bottom-right corner.
  EXPECT_EQ(screen.Present(red.At(6, 4), kAll, window.Data(), window.Step()), (PixelRect{12, 4, 2, 2}));
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 20; ++x) {
      EXPECT_EQ(window.At(x, y), x >= 12 && x < 14 && y >= 4 ? 0xFF0000u : 0u) << x << "," << y;
    }
  }
  // Column 8 is the first one beyond the screen, and a 4 x 4 frame at (-4, -4) ends just before
  // pixel (0, 0). Both touch the edge without overlapping and must give an empty rectangle.
  EXPECT_EQ(screen.Present(red.At(8, 0), kAll, window.Data(), window.Step()), PixelRect{});
  EXPECT_EQ(screen.Present(red.At(-4, -4), kAll, window.Data(), window.Step()), PixelRect{});
  EXPECT_EQ(screen.Present(Frame{}, kAll, window.Data(), window.Step()), PixelRect{});
}

TEST(FittedScreen, KeepsWhatWasPresentedForANewWindowSize) {
  FittedScreen screen;
  ASSERT_TRUE(screen.Configure(8, 6, 8, 6, false));
  Window small(8, 6);
  const Flat green(8, 6, 0x00FF00);
  screen.Present(green.At(0, 0), kAll, small.Data(), small.Step());

  // The screen size is unchanged, so the copy survives and can fill the doubled window without a
  // new frame.
  ASSERT_TRUE(screen.Configure(8, 6, 16, 12, false));
  Window large(16, 12);
  EXPECT_EQ(screen.Redraw(large.Data(), large.Step()), (PixelRect{0, 0, 16, 12}));
  for (const std::uint32_t pixel : large.pixels) ASSERT_EQ(pixel, 0x00FF00u);

  // A new screen size starts black.
  ASSERT_TRUE(screen.Configure(4, 3, 16, 12, false));
  // The window still holds green from the previous redraw, so zeros here prove that black was
  // really painted.
  screen.Redraw(large.Data(), large.Step());
  for (const std::uint32_t pixel : large.pixels) ASSERT_EQ(pixel, 0u);
  EXPECT_FALSE(screen.Configure(0, 3, 16, 12, false));
}

TEST(FittedScreen, OnlyThePartPresentedChangesInTheCopyAndTheWindow) {
  FittedScreen screen;
  ASSERT_TRUE(screen.Configure(8, 6, 8, 6, false));
  Window window(8, 6);
  const Flat blue(8, 6, 0x0000FF);
  // Columns 2..4 of rows 1..2 of the frame, which sits at (0, 0).
  EXPECT_EQ(screen.Present(blue.At(0, 0), {2, 1, 3, 2}, window.Data(), window.Step()), (PixelRect{2, 1, 3, 2}));
  // A fresh window painted from the copy shows whether Present stored more of the frame than the
  // given part.
  Window redrawn(8, 6);
  screen.Redraw(redrawn.Data(), redrawn.Step());
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const std::uint32_t expected = x >= 2 && x < 5 && y >= 1 && y < 3 ? 0x0000FFu : 0u;
      EXPECT_EQ(window.At(x, y), expected) << x << "," << y;
      EXPECT_EQ(redrawn.At(x, y), expected) << "the copy at " << x << "," << y;
    }
  }
}

TEST(RewrittenParts, KeepsPartsApartUntilItsRoomIsFullThenMergesIntoTheLast) {
  RewrittenParts parts;
  parts.Add({});  // empty: left out
  for (std::int32_t i = 0; i < RewrittenParts::kRoom; ++i) parts.Add({i * 10, 0, 2, 2});
  ASSERT_EQ(parts.parts().size(), static_cast<std::size_t>(RewrittenParts::kRoom));
  // The list is full, so this part is united with the last one: x runs from 5 to lastX + 2, and y
  // from 0 to 51. The earlier parts stay as they were.
  parts.Add({5, 50, 1, 1});
  ASSERT_EQ(parts.parts().size(), static_cast<std::size_t>(RewrittenParts::kRoom));
  const std::int32_t lastX = (RewrittenParts::kRoom - 1) * 10;
  EXPECT_EQ(parts.parts().back(), (PixelRect{5, 0, lastX + 2 - 5, 51}));
  EXPECT_EQ(parts.parts().front(), (PixelRect{0, 0, 2, 2}));
}

}  // namespace
}  // namespace charveil::platform

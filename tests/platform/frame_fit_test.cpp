/*
 * Tests how a frame is fitted into a window and how its pixels are scaled into the fitted
 * rectangle. FitFrame chooses the rectangle; a FrameScaler is configured with a frame size and a
 * target, then scales a whole frame or just a changed part and returns the window rectangle it
 * rewrote. The helper frame can be stored in either row order, and the helper window is filled
 * with a sentinel that shows which pixels were left alone. Expected values come from exact
 * replication, hand-worked averages, or a full scale compared with a partial one.
 */
#include "platform/fit/frame_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace charveil {

// Lets gtest print rectangles readably in failure messages. It stands outside the unnamed
// namespace so that argument-dependent lookup can find it.
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

namespace {

TEST(FitFrame, LargestShapeKeepingOrWholeNumberSizeCentred) {
  struct Case {
    std::int32_t windowWidth, windowHeight;
    bool integerScale;
    PixelRect expected;
  };
  // For 565 x 317 the height limits the size: 317 * 1024 / 768 = 422.67 is rounded to 423, and
  // (565 - 423) / 2 = 71 columns stay free on the left. With whole factors, 2560 x 1600 allows 2
  // on both axes, giving 2048 x 1536 with offsets 256 and 32. Where not even factor 1 fits, the
  // shape-keeping size is used instead.
  const Case cases[] = {
      {1024, 768, false, {0, 0, 1024, 768}},
      {1920, 1080, false, {240, 0, 1440, 1080}},
      {565, 317, false, {71, 0, 423, 317}},
      {768, 1024, false, {0, 224, 768, 576}},   // taller than wide: bands above and below
      {2048, 1536, false, {0, 0, 2048, 1536}},
      {1920, 1080, true, {448, 156, 1024, 768}},
      {2560, 1600, true, {256, 32, 2048, 1536}},
      {565, 317, true, {71, 0, 423, 317}},  // not even factor 1 fits
      {1, 1, false, {0, 0, 1, 1}},          // never smaller than one pixel
      {0, 768, false, {}},
      {1024, -1, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitFrame(1024, 768, c.windowWidth, c.windowHeight, c.integerScale), c.expected)
        << c.windowWidth << "x" << c.windowHeight << " integer " << c.integerScale;
  }
  // An empty frame has no shape to keep, so the result is empty as well.
  EXPECT_EQ(FitFrame(0, 768, 100, 100, false), PixelRect{});
}

// A frame of B,G,R rows, stored bottom-up or top-down.
struct TestFrame {
  std::int32_t width, height;
  bool bottomUp;
  std::vector<std::uint8_t> bytes;

  TestFrame(std::int32_t w, std::int32_t h, bool up = false)
      : width(w), height(h), bottomUp(up), bytes(static_cast<std::size_t>(w) * h * 3) {}
  std::uint8_t* Pixel(std::int32_t x, std::int32_t y) {
    // Callers use top-down coordinates for either layout; only the row in memory is mirrored here.
    const std::int32_t row = bottomUp ? height - 1 - y : y;
    return &bytes[(static_cast<std::size_t>(row) * width + x) * 3];
  }
  void Set(std::int32_t x, std::int32_t y, std::uint32_t bgr) {
    std::uint8_t* p = Pixel(x, y);
    p[0] = bgr & 0xFF;
    p[1] = (bgr >> 8) & 0xFF;
    p[2] = (bgr >> 16) & 0xFF;
  }
  const std::uint8_t* FirstRow() { return Pixel(0, 0); }
  // Negative for bottom-up frames, to be used together with FirstRow. A 5 x 3 bottom-up frame has
  // its top row at byte 30 and steps by -15, so both layouts are walked from the top of the image.
  std::ptrdiff_t RowStep() const { return (bottomUp ? -1 : 1) * std::ptrdiff_t{width} * 3; }
};

// A window of 32-bit pixels filled with a sentinel, with a spare column on the right.
struct TestWindow {
  // Its fourth byte is not 0, while the scaler writes 0 there, so no scaled pixel can be mistaken
  // for an untouched one.
  static constexpr std::uint32_t kSentinel = 0xA5A5A5A5;
  std::int32_t width, height;
  std::vector<std::uint32_t> pixels;
  TestWindow(std::int32_t w, std::int32_t h)
      : width(w), height(h), pixels(static_cast<std::size_t>(w + 1) * h, kSentinel) {}
  std::uint8_t* Data() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  // Includes the spare column, so the step differs from the visible width and a scaler that worked
  // out its own step would write to the wrong place.
  std::ptrdiff_t RowStep() const { return std::ptrdiff_t{width + 1} * 4; }
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return pixels[static_cast<std::size_t>(y) * (width + 1) + x];
  }
};

PixelRect Whole(const TestFrame& f) { return {0, 0, f.width, f.height}; }

// Neighbours differ in all three channels, so a pixel taken from the adjacent column or row shows
// up. The sum is unsigned and may wrap; the mask keeps 24 bits.
void PaintPattern(TestFrame& frame, std::uint32_t salt) {
  for (std::int32_t y = 0; y < frame.height; ++y) {
    for (std::int32_t x = 0; x < frame.width; ++x) frame.Set(x, y, (salt + x * 0x0B0703u + y * 0x1D0B05u) & 0xFFFFFF);
  }
}

TEST(FrameScaler, WholeNumberFactorsReplicateEveryPixelExactly) {
  for (bool bottomUp : {false, true}) {
    TestFrame frame(5, 3, bottomUp);
    PaintPattern(frame, 7);
    TestWindow window(17, 10);
    FrameScaler scaler;
    // Factor 3 on both axes, leaving free one column on the left, one on the right and one row
    // below.
    ASSERT_TRUE(scaler.Configure(5, 3, {1, 0, 15, 9}));
    const PixelRect rewritten = scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), window.Data(),
                                           window.RowStep());
    EXPECT_EQ(rewritten, (PixelRect{1, 0, 15, 9}));
    for (std::int32_t y = 0; y < 10; ++y) {
      // Runs to 18, one past the window's width, so that the spare column is checked too.
      for (std::int32_t x = 0; x < 18; ++x) {
        const bool inside = x >= 1 && x < 16 && y < 9;
        if (!inside) {
          EXPECT_EQ(window.pixels[static_cast<std::size_t>(y) * 18 + x], TestWindow::kSentinel) << x << "," << y;
          continue;
        }
        // Undoes the offset and the factor: window columns 1 to 3 come from frame column 0, and
        // columns 4 to 6 from column 1.
        const std::uint8_t* p = frame.Pixel((x - 1) / 3, y / 3);
        EXPECT_EQ(window.At(x, y), std::uint32_t{p[0]} | p[1] << 8 | p[2] << 16) << x << "," << y;
      }
    }
  }
}

// Every filter's weights sum to one: a flat frame stays exactly its colour, and the fourth byte is 0.
TEST(FrameScaler, FlatColourStaysExactUnderEveryFactor) {
  struct Case {
    std::int32_t frameWidth, frameHeight;
    PixelRect target;
  };
  const Case cases[] = {
      {1024, 768, {71, 0, 423, 317}},   // area filter, the settings preview
      {64, 48, {0, 0, 90, 67}},         // bilinear
      {64, 48, {3, 2, 128, 67}},        // replicated across, bilinear down
      {7, 5, {0, 0, 3, 2}},             // strong shrink
      {2, 2, {0, 0, 1, 1}},
      {1, 1, {0, 0, 5, 7}},
  };
  for (const Case& c : cases) {
    TestFrame frame(c.frameWidth, c.frameHeight);
    for (std::int32_t y = 0; y < c.frameHeight; ++y) {
      // The channels 255, 128 and 1 cover the range: weights that add up to too much would
      // overflow the top value, and weights that lose a little would drop the lowest to 0.
      for (std::int32_t x = 0; x < c.frameWidth; ++x) frame.Set(x, y, 0xFF8001);
    }
    TestWindow window(c.target.x + c.target.width, c.target.y + c.target.height);
    FrameScaler scaler;
    ASSERT_TRUE(scaler.Configure(c.frameWidth, c.frameHeight, c.target));
    scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), window.Data(), window.RowStep());
    // Counted and checked once per case, because the first target alone has 134,091 pixels and
    // could flood the log with failures.
    std::int32_t wrong = 0;
    for (std::int32_t y = c.target.y; y < c.target.y + c.target.height; ++y) {
      for (std::int32_t x = c.target.x; x < c.target.x + c.target.width; ++x) wrong += window.At(x, y) != 0xFF8001;
    }
    EXPECT_EQ(wrong, 0) << c.frameWidth << "x" << c.frameHeight << " to " << c.target.width << "x" << c.target.height;
  }
}

TEST(FrameScaler, HalvingAveragesEachTwoByTwoBlock) {
  TestFrame frame(4, 2);
  // In the left block each channel is 255 in exactly one of the four pixels. The right block
  // repeats its row, so its average is the middle of two colours.
  const std::uint32_t colours[2][4] = {{0x000000, 0x0000FF, 0x102030, 0x305070}, {0x00FF00, 0xFF0000, 0x102030, 0x305070}};
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) frame.Set(x, y, colours[y][x]);
  }
  TestWindow window(2, 1);
  FrameScaler scaler;
  ASSERT_TRUE(scaler.Configure(4, 2, {0, 0, 2, 1}));
  scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), window.Data(), window.RowStep());
  // (0 + 255 + 0 + 0) / 4 for each channel of the first block, rounded.
  EXPECT_EQ(window.At(0, 0), 0x404040u);
  // The halves of 0x10 + 0x30, 0x20 + 0x50 and 0x30 + 0x70 are 0x20, 0x38 and 0x50.
  EXPECT_EQ(window.At(1, 0), 0x203850u);
}

TEST(FrameScaler, EnlargingBlendsNeighboursAndKeepsTheEdges) {
  // A ramp 0, 100, 200 across, enlarged 3 -> 5 (not a whole factor): bilinear.
  TestFrame frame(3, 1);
  for (std::int32_t x = 0; x < 3; ++x) frame.Set(x, 0, static_cast<std::uint32_t>(x * 100));
  TestWindow window(5, 1);
  FrameScaler scaler;
  ASSERT_TRUE(scaler.Configure(3, 1, {0, 0, 5, 1}));
  scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), window.Data(), window.RowStep());
  // Centres at -0.2, 0.4, 1.0, 1.6, 2.2 frame pixels, clamped to the edges.
  const std::uint32_t expected[] = {0, 40, 100, 160, 200};
  for (std::int32_t x = 0; x < 5; ++x) EXPECT_EQ(window.At(x, 0), expected[x]) << x;
}

// Scaling only a changed part gives the same window as scaling the whole frame again, touches nothing
// outside the rectangle it returns, and that rectangle covers every pixel that changed.
TEST(FrameScaler, ChangedPartRewritesExactlyWhatItReturns) {
  struct Case {
    const char* name;
    std::int32_t frameWidth, frameHeight;
    PixelRect target, changed;
  };
  // The last case reaches far past a 40 x 30 frame; only its 5 x 5 corner exists and may be
  // scaled. In the mixed case the width doubles while the height grows by 1.5, so each axis needs
  // its own treatment.
  const Case cases[] = {
      {"area filter", 40, 30, {5, 0, 21, 16}, {10, 7, 3, 2}},
      {"bilinear", 40, 30, {0, 3, 57, 43}, {0, 0, 1, 1}},
      {"replicated", 40, 30, {2, 1, 80, 60}, {39, 29, 1, 1}},
      {"mixed", 40, 30, {0, 0, 80, 45}, {17, 11, 5, 9}},
      {"changed beyond the frame", 40, 30, {0, 0, 57, 43}, {35, 25, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame frame(c.frameWidth, c.frameHeight, true);
    PaintPattern(frame, 1);
    // The extra columns and rows lie outside the target, so there is room in which a stray write
    // would be seen.
    const std::int32_t windowWidth = c.target.x + c.target.width + 3;
    const std::int32_t windowHeight = c.target.y + c.target.height + 2;
    TestWindow partial(windowWidth, windowHeight);
    FrameScaler scaler;
    ASSERT_TRUE(scaler.Configure(c.frameWidth, c.frameHeight, c.target));
    scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), partial.Data(), partial.RowStep());
    // Keeps the window as it was before the change, to find out later which pixels the change
    // really affected.
    const TestWindow before = partial;

    for (std::int32_t y = c.changed.y; y < std::min(c.changed.y + c.changed.height, c.frameHeight); ++y) {
      // Limited to the frame, since Set does no bounds check and a changed part may be larger than
      // the frame.
      for (std::int32_t x = c.changed.x; x < std::min(c.changed.x + c.changed.width, c.frameWidth); ++x)
        frame.Set(x, y, 0xFFFFFF - (x * 31 + y * 7));
    }
    // Marks what the partial scale does not rewrite apart from what it does.
    std::fill(partial.pixels.begin(), partial.pixels.end(), TestWindow::kSentinel);
    const PixelRect rewritten =
        scaler.Scale(frame.FirstRow(), frame.RowStep(), c.changed, partial.Data(), partial.RowStep());
    // The reference: the altered frame scaled as a whole into a fresh window.
    TestWindow whole(windowWidth, windowHeight);
    scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), whole.Data(), whole.RowStep());

    std::int32_t changedPixels = 0;
    for (std::int32_t y = 0; y < windowHeight; ++y) {
      for (std::int32_t x = 0; x < windowWidth; ++x) {
        const bool inside = x >= rewritten.x && x < rewritten.x + rewritten.width && y >= rewritten.y &&
                            y < rewritten.y + rewritten.height;
        if (inside) {
          ASSERT_EQ(partial.At(x, y), whole.At(x, y)) << x << "," << y;
        } else {
          ASSERT_EQ(partial.At(x, y), TestWindow::kSentinel) << x << "," << y;
          // Rewriting too little is caught here: a pixel outside the returned rectangle must look
          // the same before and after the change.
          ASSERT_EQ(before.At(x, y), whole.At(x, y)) << "changed outside the returned rectangle at " << x << "," << y;
        }
        changedPixels += before.At(x, y) != whole.At(x, y);
      }
    }
    // Guards against a test that passes for nothing, which would happen if the new colours left
    // the scaled window unchanged.
    EXPECT_GT(changedPixels, 0);
    EXPECT_GE(rewritten.x, c.target.x);
    EXPECT_GE(rewritten.y, c.target.y);
    EXPECT_LE(rewritten.x + rewritten.width, c.target.x + c.target.width);
    EXPECT_LE(rewritten.y + rewritten.height, c.target.y + c.target.height);
  }
}

TEST(FrameScaler, NothingToScale) {
  TestFrame frame(4, 4);
  TestWindow window(8, 8);
  FrameScaler scaler;
  // A target without width is refused, and scaling after that must do nothing.
  EXPECT_FALSE(scaler.Configure(4, 4, {0, 0, 0, 8}));
  EXPECT_EQ(scaler.Scale(frame.FirstRow(), frame.RowStep(), Whole(frame), window.Data(), window.RowStep()), PixelRect{});
  ASSERT_TRUE(scaler.Configure(4, 4, {0, 0, 6, 6}));
  // In order: starts just past the right edge, has no width, ends before the frame begins, and has
  // a negative width. None overlaps the frame, so each gives an empty rectangle.
  for (const PixelRect changed : {PixelRect{4, 0, 2, 2}, PixelRect{0, 0, 0, 4}, PixelRect{-3, -3, 2, 2}, PixelRect{1, 1, -2, 2}}) {
    EXPECT_EQ(scaler.Scale(frame.FirstRow(), frame.RowStep(), changed, window.Data(), window.RowStep()), PixelRect{})
        << changed;
  }
  // Checked after all the calls, so it covers both the refused setup and the empty parts.
  EXPECT_TRUE(std::all_of(window.pixels.begin(), window.pixels.end(),
                          [](std::uint32_t p) { return p == TestWindow::kSentinel; }));
}

}  // namespace
}  // namespace charveil

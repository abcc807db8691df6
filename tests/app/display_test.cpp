// The full-screen display on the headless platform: taking the display, the
// refused mode, and presenting bitmaps (row order, rectangles, clipping).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/window.h"
#include "platform/headless/headless_host.h"

namespace charveil {
namespace {

class PlainWindow : public OWindow {
 public:
  using OWindow::OWindow;
  bool OnCreate() override { return true; }
};

std::uint32_t ScreenPixel(const platform::HeadlessHost& host, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = &host.output().screen()[(static_cast<std::size_t>(y) * host.output().screenWidth() + x) * 3];
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// A colour that tells the pixel's place: 0x01XXYY.
std::uint32_t Marker(std::int32_t x, std::int32_t y) { return 0x010000u | (x << 8) | y; }

void PaintMarkers(OBitmap& bitmap) {
  for (std::int32_t y = 0; y < bitmap.height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.width(); ++x) {
      const std::uint32_t c = Marker(x, y);
      std::uint8_t* p = bitmap.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
}

TEST(FullScreen, TakesTheDisplayInTheModeOrGivesItBack) {
  struct Case {
    const char* name;
    bool refuseDisplay, refuseMode, refuseClear;
    bool entered;  // also whether the window and the host hold the display, full screen
    bool placed;   // the window was put back on the desktop, shown
  };
  const Case cases[] = {
      {"taken, black, in the screen's mode", false, false, false, true, false},
      {"a failed clear does not stop it", false, false, true, true, false},
      {"an unobtainable display is a failure", true, false, false, false, false},
      {"a refused mode gives the display back and places the window", false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessHost host;
    PlainWindow window(host);
    // A window of another size than the screen's, so that the mode shows in the host's screen.
    ASSERT_TRUE(window.Create("Main", "OMainWindow", 300, 200, 1));
    host.output().refuseDisplay = c.refuseDisplay;
    host.output().refuseMode = c.refuseMode;
    host.output().refuseClear = c.refuseClear;
    EXPECT_EQ(window.EnterFullScreen(), c.entered);
    EXPECT_EQ(window.fullScreen, c.entered);
    EXPECT_EQ(window.displayHeld, c.entered);
    EXPECT_EQ(host.output().fullScreen(), c.entered);
    EXPECT_EQ(host.output().displayHeld(), c.entered);
    EXPECT_EQ(host.windowShown(), c.placed);
    EXPECT_EQ(host.output().screenWidth(), c.entered ? 1024 : 300);
    EXPECT_EQ(host.output().screenHeight(), c.entered ? 768 : 200);
    EXPECT_TRUE(std::all_of(host.output().screen().begin(), host.output().screen().end(), [](std::uint8_t b) { return b == 0; }));
    if (c.entered) {
      host.output().refuseDisplay = true;
      EXPECT_TRUE(window.EnterFullScreen()) << "a second call finds the display taken";
    }
  }
}

TEST(Present, CopiesRowsInImageOrderWithTheRectangleRules) {
  struct Case {
    const char* name;
    bool withRect;
    Rect rect;
    std::int32_t destX, destY;
    // Source pixels expected on screen (left, top, right, bottom, exclusive)
    // and where the source's (0, 0) lands.
    std::int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {"whole bitmap", false, {}, 10, 20, 0, 0, 8, 6},
      {"rectangle", true, {2, 1, 5, 4}, 10, 20, 2, 1, 5, 4},
      {"right left of left, bottom above top", true, {6, 4, 2, 1}, 10, 20, 6, 4, 8, 6},
      {"rectangle partly off the bitmap", true, {-3, -2, 3, 2}, 10, 20, 0, 0, 3, 2},
      {"off the screen's left and top", false, {}, -5, -4, 5, 4, 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessHost host;
    PlainWindow window(host);
    ASSERT_TRUE(window.Create("Main", "OMainWindow", 64, 48, 1));
    OBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(8, 6, 0));
    PaintMarkers(bitmap);
    window.Present(&bitmap, c.destX, c.destY, c.withRect ? &c.rect : nullptr);
    for (std::int32_t y = 0; y < 48; ++y) {
      for (std::int32_t x = 0; x < 64; ++x) {
        const std::int32_t sx = x - c.destX;
        const std::int32_t sy = y - c.destY;
        const bool copied = sx >= c.left && sx < c.right && sy >= c.top && sy < c.bottom;
        ASSERT_EQ(ScreenPixel(host, x, y), copied ? Marker(sx, sy) : 0u) << "screen (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(Present, HandsTheHostWhatChangedSinceTheLastPresentationInsideThePresentedArea) {
  platform::HeadlessHost host;
  PlainWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 64, 48, 1));
  OBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(8, 6, 0));
  OBitmap patch;
  ASSERT_TRUE(patch.Allocate(2, 2, 0x123456));
  struct Case {
    const char* name;
    bool drawPatch;  // composite the patch at (2, 1) first
    bool withRect;
    Rect rect;
    std::vector<PixelRect> changed;  // in frame pixels
  };
  // In order, on the same bitmap: each presentation clears the damage it
  // showed whole, and keeps damage that lay partly outside the area.
  const Case cases[] = {
      {"fresh bitmap: all of it", false, false, {}, {{0, 0, 8, 6}}},
      {"nothing drawn since", false, false, {}, {}},
      {"a patch", true, false, {}, {{2, 1, 2, 2}}},
      {"a patch beside the rectangle", true, true, {4, 0, 8, 6}, {}},
      {"the patch kept for the next presentation", false, true, {1, 1, 5, 4}, {{1, 0, 2, 2}}},
      {"and then cleared", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.drawPatch) bitmap.Draw(&patch, 2, 1);
    window.Present(&bitmap, 10, 20, c.withRect ? &c.rect : nullptr);
    const std::vector<PixelRect>& changed = host.output().lastChanged();
    ASSERT_EQ(changed.size(), c.changed.size());
    for (std::size_t i = 0; i < changed.size(); ++i) {
      EXPECT_EQ(changed[i].x, c.changed[i].x);
      EXPECT_EQ(changed[i].y, c.changed[i].y);
      EXPECT_EQ(changed[i].width, c.changed[i].width);
      EXPECT_EQ(changed[i].height, c.changed[i].height);
    }
  }
}

TEST(Present, TheScreenTakesOnlyTheChangedPartUntilItLosesItsContent) {
  platform::HeadlessHost host;
  PlainWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 64, 48, 1));
  ASSERT_TRUE(window.EnterFullScreen());
  OBitmap bitmap;
  ASSERT_TRUE(bitmap.Allocate(8, 6, 0));
  window.Present(&bitmap, 0, 0);
  // Pixels written behind the damage's back do not reach the screen ...
  PaintMarkers(bitmap);
  bitmap.AddDamage({1, 2, 3, 4});
  window.Present(&bitmap, 0, 0);
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const bool changed = x >= 1 && x < 3 && y >= 2 && y < 4;
      ASSERT_EQ(ScreenPixel(host, x, y), changed ? Marker(x, y) : 0u) << x << ", " << y;
    }
  }
  // ... until the screen was cleared: then the whole frame comes again.
  host.output().Clear();
  window.Present(&bitmap, 0, 0);
  EXPECT_TRUE(host.output().lastChanged().empty());
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) ASSERT_EQ(ScreenPixel(host, x, y), Marker(x, y)) << x << ", " << y;
  }
}

TEST(Present, ANullOrEmptyBitmapDrawsNothing) {
  platform::HeadlessHost host;
  PlainWindow window(host);
  ASSERT_TRUE(window.Create("Main", "OMainWindow", 64, 48, 1));
  OBitmap empty;
  window.Present(nullptr, 0, 0);
  window.Present(&empty, 0, 0);
  EXPECT_EQ(host.output().presentCount(), 0);
}

}  // namespace
}  // namespace charveil

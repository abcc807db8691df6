/*
 * Draws one bitmap onto another and compares the result byte by byte or pixel by pixel with what
 * the rules for clipping, colour key and opacity plane predict. The source is placed by a position
 * and may be narrowed by a rectangle in source coordinates. A plane takes over from the colour key
 * when the source has one. The helpers read, write and paint pixels through the handle's row rule,
 * so the tests themselves don't depend on the row order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "imaging/bitmap.h"

namespace charveil {
namespace {

// Blue comes first in memory, so the result reads as 0xRRGGBB, the same form that Allocate and the
// colour key use.
std::uint32_t ColourAt(const OBitmap& bitmap, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = bitmap.Row(y) + 3 * x;
  return p[0] | p[1] << 8 | p[2] << 16;
}

void SetColour(OBitmap& bitmap, std::int32_t x, std::int32_t y, std::uint32_t colour) {
  std::uint8_t* p = bitmap.Row(y) + 3 * x;
  p[0] = colour & 0xFF;
  p[1] = (colour >> 8) & 0xFF;
  p[2] = (colour >> 16) & 0xFF;
}

// A surface whose every pixel tells its own position apart.
void Paint(OBitmap& bitmap, std::uint32_t salt) {
  for (std::int32_t y = 0; y < bitmap.height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.width(); ++x)
      SetColour(bitmap, x, y, (salt + x * 0x010307u + y * 0x1F0B01u) & 0xFFFFFF);
  }
}

// The whole section, padding and spare row included.
std::vector<std::uint8_t> Memory(const OBitmap& bitmap) {
  const PixelStore& s = *bitmap.store;
  // The store holds height + 1 rows. The leading size_t makes the whole product a size_t one.
  return {s.pixels, s.pixels + std::size_t{1} * s.stride * (s.height + 1)};
}

// The expected target is a copy of its memory from before the draw, with the covered pixels
// replaced one at a time. Comparing whole sections then catches stray writes into padding, the
// spare row or neighbouring pixels.
TEST(Composite, SourceWindowLandsAtItsOwnPositionAndNothingElseChanges) {
  struct Case {
    const char* name;
    std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight, x, y;
    std::optional<Rect> rect;
    // Covered target pixels, inclusive; left > right when nothing is drawn.
    std::int32_t left, top, right, bottom;
  };
  // The rectangle only cuts; it does not move the picture. With {4, 1, 7, 9} drawn at (2, 3), the
  // columns run from 2 + 4 = 6 to 2 + 7 - 1 = 8 and the rows from 3 + 1 = 4 to 3 + 9 - 1 = 11. A
  // negative position cuts from the other side: 30 columns at -10 reach column 19.
  const std::vector<Case> cases = {
      {"intro frame", 400, 400, 1024, 768, 312, 184, std::nullopt, 312, 184, 711, 583},
      {"negative position", 30, 20, 25, 15, -10, -10, std::nullopt, 0, 0, 19, 9},
      {"x equal to the width", 4, 4, 10, 10, 10, 0, std::nullopt, 1, 0, 0, 0},
      {"y equal to the height", 4, 4, 10, 10, 0, 10, std::nullopt, 1, 0, 0, 0},
      {"last column", 4, 4, 10, 10, 9, 2, std::nullopt, 9, 2, 9, 5},
      {"wholly left", 4, 4, 10, 10, -4, 0, std::nullopt, 1, 0, 0, 0},
      {"wholly above", 4, 4, 10, 10, 0, -4, std::nullopt, 1, 0, 0, 0},
      {"empty rectangle", 5, 5, 10, 10, 1, 1, Rect{2, 0, 2, 5}, 1, 0, 0, 0},
      {"inverted rectangle", 5, 5, 10, 10, 1, 1, Rect{0, 4, 5, 1}, 1, 0, 0, 0},
      {"oversize rectangle", 10, 10, 15, 15, 2, 3, Rect{-5, -5, 1000, 1000}, 2, 3, 11, 12},
      {"rectangle keeps its place", 10, 10, 15, 15, 2, 3, Rect{4, 1, 7, 9}, 6, 4, 8, 11},
      {"rectangle outside the source", 10, 10, 15, 15, 0, 0, Rect{10, 0, 20, 5}, 1, 0, 0, 0},
      {"extreme rectangle", 10, 10, 15, 15, 0, 0, Rect{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX}, 1, 0, 0, 0},
      {"padded rows both sides", 5, 3, 7, 4, 3, 2, std::nullopt, 3, 2, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OBitmap source(c.sourceWidth, c.sourceHeight);
    OBitmap target(c.targetWidth, c.targetHeight);
    // Padding and the spare row carry a pattern that must survive.
    std::memset(target.store->pixels, 0x5A, Memory(target).size());
    // Painting touches image pixels alone, so the 0x5A pattern stays in the target's padding and
    // spare row. The two salts differ to keep source and target pixels distinguishable.
    Paint(source, 0x123456);
    Paint(target, 0xABCDEF);
    const std::vector<std::uint8_t> sourceBefore = Memory(source);
    const std::vector<std::uint8_t> before = Memory(target);
    // Damage noted while the target was set up is dropped, so what is found afterwards comes from
    // Draw.
    target.store->damage.Clear();
    target.Draw(&source, c.x, c.y, c.rect ? &*c.rect : nullptr);
    EXPECT_EQ(Memory(source), sourceBefore);
    // The damage is the covered window, or nothing.
    const auto damage = target.store->damage.rects();
    if (c.left > c.right) {
      EXPECT_TRUE(damage.empty());
    } else {
      ASSERT_EQ(damage.size(), 1u);
      EXPECT_EQ(damage[0].left, c.left);
      EXPECT_EQ(damage[0].top, c.top);
      // The table's edges are inclusive and those of a damage rectangle exclusive, hence the 1
      // added.
      EXPECT_EQ(damage[0].right, c.right + 1);
      EXPECT_EQ(damage[0].bottom, c.bottom + 1);
    }
    std::vector<std::uint8_t> expected = before;
    for (std::int32_t ty = c.top; ty <= c.bottom; ++ty) {
      for (std::int32_t tx = c.left; tx <= c.right; ++tx) {
        // The source pixel depends on the position alone, whatever rectangle was given. When
        // nothing is drawn, left 1 exceeds right 0 and this loop body is not reached.
        const std::uint8_t* from = source.Row(ty - c.y) + 3 * (tx - c.x);
        // The offset is taken from the target's own row address, since image row ty is not at
        // memory row ty.
        std::memcpy(expected.data() + (target.Row(ty) - target.store->pixels) + 3 * tx, from, 3);
      }
    }
    EXPECT_EQ(Memory(target), expected);
  }
}

TEST(Composite, ColourKeySkipsExactlyTheKeyColour) {
  // Width 4 has no row padding: the key read of the last pixel of image
  // row 0 takes its fourth byte from the spare row, which is made non-zero.
  OBitmap source(4, 2);
  const std::uint32_t key = 0x306090;
  // Near misses differ from the key by a single bit in blue, green or red, so a comparison that
  // ignored a channel or allowed a tolerance would fail.
  const std::uint32_t row0[4] = {key, key ^ 0x000001, key ^ 0x000100, key};
  const std::uint32_t row1[4] = {key ^ 0x010000, key, 0x000000, key};
  for (std::int32_t x = 0; x < 4; ++x) {
    SetColour(source, x, 0, row0[x]);
    SetColour(source, x, 1, row1[x]);
  }
  // With two image rows, memory row 2 is the spare one.
  std::memset(source.store->pixels + std::size_t{2} * source.store->stride, 0xEE, source.store->stride);
  struct Case {
    std::int32_t colorKey;
    bool keyApplies;
  };
  // The third key has a bit above the 24 colour bits, so no pixel can equal it and the whole
  // source is drawn, just as with -1.
  for (const Case c : {Case{-1, false}, Case{static_cast<std::int32_t>(key), true},
                       Case{static_cast<std::int32_t>(key | 0x1000000), false}}) {
    SCOPED_TRACE(c.colorKey);
    source.colorKey = c.colorKey;
    OBitmap target;
    ASSERT_TRUE(target.Allocate(4, 2, 0x0A0B0C));
    target.Draw(&source, 0, 0);
    for (std::int32_t y = 0; y < 2; ++y) {
      for (std::int32_t x = 0; x < 4; ++x) {
        const std::uint32_t s = ColourAt(source, x, y);
        EXPECT_EQ(ColourAt(target, x, y), c.keyApplies && s == key ? 0x0A0B0Cu : s) << x << "," << y;
      }
    }
  }
}

// The plane's value is the weight of the target: 0 gives the source and 255 the target. The values
// between agree with s + (t - s) * a / 256 rounded down: 200 over 100 at weight 1 is 199.6 and
// gives 199, 100 over 200 is 100.4 and gives 100. At 255 the target must come out exactly, where
// that formula would turn 0 over 255 into 254.
TEST(Composite, OpacityPlaneBlendsWithTheTargetWeight) {
  struct Case {
    std::uint32_t s, t;
    std::uint8_t a;
    std::uint32_t expected;
  };
  const auto grey = [](std::uint32_t v) { return v | v << 8 | v << 16; };
  const std::vector<Case> cases = {
      {grey(200), grey(100), 0, grey(200)},
      {grey(200), grey(100), 255, grey(100)},
      {grey(200), grey(100), 128, grey(150)},
      {grey(200), grey(100), 1, grey(199)},
      {grey(100), grey(200), 128, grey(150)},
      {grey(100), grey(200), 1, grey(100)},
      {grey(255), grey(0), 128, grey(127)},
      {grey(0), grey(255), 128, grey(127)},
      // Channels blend independently: blue 200/100, green 100/200, red 255/0.
      {0xFF64C8, 0x00C864, 128, 0x7F9696},
  };
  // One case per pixel of a single row, then the same row again below it
  // with a plane of 255, so that a plane read from the wrong row shows.
  const auto count = static_cast<std::int32_t>(cases.size());
  OBitmap source(count, 2);
  OBitmap target(count, 2);
  // Sized as width times height, plus one spare row, plus one byte.
  ASSERT_NE(source.CreateAlphaPlane(std::size_t{2} * count + count + 1), nullptr);
  for (std::int32_t i = 0; i < count; ++i) {
    for (std::int32_t y = 0; y < 2; ++y) {
      SetColour(source, i, y, cases[i].s);
      SetColour(target, i, y, cases[i].t);
      // The plane is bottom-up like the pixels, but its rows are exactly count bytes long, without
      // padding.
      RowAddress(source.store->alphaPlane, count, 2, y)[i] = y == 0 ? cases[i].a : 255;
    }
  }
  // The plane alone decides: a key equal to every source colour is ignored.
  source.colorKey = static_cast<std::int32_t>(cases[0].s);
  target.Draw(&source, 0, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(ColourAt(target, i, 0), cases[i].expected) << "case " << i;
    EXPECT_EQ(ColourAt(target, i, 1), cases[i].t) << "case " << i;
  }
}

TEST(Composite, PlaneFollowsTheSourceWindowWhenClipped) {
  // 3 x 3 source, plane 0 everywhere but 255 at source pixel (2, 1).
  OBitmap source(3, 3);
  Paint(source, 0x010101);
  ASSERT_NE(source.CreateAlphaPlane(9 + 3 + 1), nullptr);
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 3; ++x) RowAddress(source.store->alphaPlane, 3, 3, y)[x] = x == 2 && y == 1 ? 255 : 0;
  }
  OBitmap target;
  ASSERT_TRUE(target.Allocate(2, 2, 0));
  // At position (-1, -1) source pixel (x, y) lands on target (x - 1, y - 1), so this rectangle
  // fills the 2 x 2 target exactly. The one opaque plane value, at source (2, 1), belongs to
  // target (1, 0), which must keep its black. A plane read from its own origin instead of the
  // window's would leave a different pixel black.
  const Rect rect{1, 1, 3, 3};
  target.Draw(&source, -1, -1, &rect);
  EXPECT_EQ(ColourAt(target, 0, 0), ColourAt(source, 1, 1));
  EXPECT_EQ(ColourAt(target, 1, 0), 0u);
  EXPECT_EQ(ColourAt(target, 0, 1), ColourAt(source, 1, 2));
  EXPECT_EQ(ColourAt(target, 1, 1), ColourAt(source, 2, 2));
}

TEST(Composite, MissingSurfacesDrawNothing) {
  OBitmap target(4, 4);
  const std::vector<std::uint8_t> before = Memory(target);
  OBitmap empty;
  target.Draw(nullptr, 0, 0);
  target.Draw(&empty, 0, 0);
  EXPECT_EQ(Memory(target), before);
  OBitmap source(4, 4);
  // Now the target is the one without pixels, drawn to at a plain and at a clipped position;
  // neither call may create a surface.
  empty.Draw(&source, 0, 0);
  empty.Draw(&source, -2, -2);
  EXPECT_EQ(empty.store->pixels, nullptr);
}

}  // namespace
}  // namespace charveil

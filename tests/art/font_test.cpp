/*
 * Checks that OFnt reads font files correctly and that DrawGlyph paints the right pixels and no
 * others. A strip is built in memory, turned into file bytes by FontBytes, written to a temporary
 * directory by the fixture and read back with LoadFont, so drawing is tested on fonts that went
 * through the real loader. Results are compared with hand-placed ink or with LiteralGlyph, a slow
 * second renderer. Scribble and Memory work on the raw section behind a bitmap, so a stray write
 * into the padding shows up as a difference.
 */
#include "art/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::PutI32;
using testing::PutU8;

struct Bgr {
  std::uint8_t blue, green, red;
};

// A strip described top-down, kept as the pixel block a font file carries.
class StripImage {
 public:
  // Rows are packed at three bytes per pixel with no padding, so the block matches the file layout
  // only for widths that are multiples of 4: width 16 gives 48-byte rows, while width 6 would give
  // 18 and is among the refused headers below. The block starts all zero, which means no ink.
  StripImage(std::int32_t width, std::int32_t height)
      : width_(width), height_(height), block_(std::size_t{3} * width * height, 0) {}
  void Set(std::int32_t x, std::int32_t y, Bgr pixel) {
    // RowAddress maps the top-down y to the block's bottom-up order: in a strip 16 wide and 2
    // high, y = 1 starts at byte 0 and y = 0 at byte 48. Callers must keep x and y inside the
    // strip.
    std::uint8_t* p = RowAddress(block_.data(), 3 * width_, height_, y) + 3 * x;
    p[0] = pixel.blue;
    p[1] = pixel.green;
    p[2] = pixel.red;
  }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  const std::vector<std::uint8_t>& block() const { return block_; }

 private:
  std::int32_t width_, height_;
  std::vector<std::uint8_t> block_;
};

// Writes a 12-byte header, then the pixels. The declared width and height are not compared with
// the block, which lets the refusal cases announce sizes such as 0 or -16 with no pixels behind
// them.
std::vector<std::uint8_t> FontBytes(std::uint8_t headerByte, std::uint8_t glyphWidth, std::uint8_t glyphHeight,
                                    std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& block) {
  std::vector<std::uint8_t> bytes;
  PutU8(bytes, 0xAA);
  PutU8(bytes, headerByte);
  PutU8(bytes, glyphWidth);
  PutU8(bytes, glyphHeight);
  PutI32(bytes, width);
  PutI32(bytes, height);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

// Takes the sizes from the strip so that header and block agree. The fixed header byte 7 is what
// the refusal test expects to find when a later load fails before reading its own.
std::vector<std::uint8_t> FontBytes(std::uint8_t glyphWidth, std::uint8_t glyphHeight, const StripImage& strip) {
  return FontBytes(7, glyphWidth, glyphHeight, strip.width(), strip.height(), strip.block());
}

Bgr PixelAt(const OBitmap& bitmap, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = bitmap.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

bool operator==(Bgr a, Bgr b) { return a.blue == b.blue && a.green == b.green && a.red == b.red; }

std::ostream& operator<<(std::ostream& out, Bgr p) {
  return out << "(b " << int{p.blue} << ", g " << int{p.green} << ", r " << int{p.red} << ")";
}

// The glyph renderer written out pixel by pixel, reading ink straight from
// the strip, with a bounds test on every pixel.
void LiteralGlyph(const OFnt& font, OBitmap& target, std::int32_t x, std::int32_t y, std::uint8_t code,
                  std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const OBitmap& strip = *font.strip;
  for (std::int32_t k = 0; k < font.glyphHeight; ++k) {
    for (std::int32_t i = 0; i < font.glyphWidth; ++i) {
      const std::int32_t sx = code % 16 * font.glyphWidth + i;
      const std::int32_t sy = code / 16 * font.glyphHeight + k;
      const std::int32_t tx = x + i;
      const std::int32_t ty = y + k;
      // A pixel outside the strip is skipped, not painted black, so a glyph cut by a partial strip
      // leaves the rest of its cell as it was.
      if (sx >= strip.width() || sy >= strip.height() || tx < 0 || ty < 0 || tx >= target.width() ||
          ty >= target.height()) {
        continue;
      }
      const bool ink = strip.Row(sy)[3 * sx] != 0;
      std::uint8_t* p = target.Row(ty) + 3 * tx;
      p[0] = ink ? blue : 0;
      p[1] = ink ? green : 0;
      p[2] = ink ? red : 0;
    }
  }
}

// The whole section of a surface, padding and spare row included.
std::vector<std::uint8_t> Memory(const OBitmap& bitmap) {
  const PixelStore& s = *bitmap.store;
  // Returns a copy, so a snapshot survives later drawing. A 5 x 3 bitmap has a 16-byte stride, 15
  // bytes of pixels and one of padding, so with the spare row this is 16 * 4 = 64 bytes.
  return {s.pixels, s.pixels + std::size_t{1} * s.stride * (s.height + 1)};
}

// Fills the whole section, padding and spare row included, with noise.
void Scribble(OBitmap& bitmap, std::uint32_t seed) {
  // The same seed gives the same bytes, so two bitmaps of equal size can start out identical.
  // Writing through the pointer adds nothing to the damage.
  std::mt19937 random(seed);
  const PixelStore& s = *bitmap.store;
  for (std::size_t i = 0; i < std::size_t{1} * s.stride * (s.height + 1); ++i) s.pixels[i] = random() & 0xFF;
}

// Every pixel DrawGlyph changed lies inside the target's damage, and the
// damage inside the cell.
void ExpectDamageCoversChangesWithinCell(const OBitmap& target, const std::vector<std::uint8_t>& before,
                                         const Rect& cell) {
  const auto damage = target.store->damage.rects();
  for (const Rect& rect : damage) {
    // Damage must lie in the cell clipped to the target. A cell starting at x = -3 may report
    // nothing left of 0, and one wholly outside the target leaves no room for a non-empty
    // rectangle.
    EXPECT_GE(rect.left, std::max(cell.left, 0));
    EXPECT_GE(rect.top, std::max(cell.top, 0));
    EXPECT_LE(rect.right, std::min(cell.right, target.width()));
    EXPECT_LE(rect.bottom, std::min(cell.bottom, target.height()));
  }
  const PixelStore& s = *target.store;
  for (std::int32_t y = 0; y < target.height(); ++y) {
    const std::size_t row = static_cast<std::size_t>(target.Row(y) - s.pixels);
    for (std::int32_t x = 0; x < target.width(); ++x) {
      if (std::memcmp(s.pixels + row + 3 * x, before.data() + row + 3 * x, 3) == 0) continue;
      const bool inside = std::any_of(damage.begin(), damage.end(), [&](const Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      if (!inside) ADD_FAILURE() << "pixel (" << x << ", " << y << ") changed outside the damage";
    }
  }
}

class FontTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_.File("font" + std::to_string(files_++) + ".fnt");
    testing::WriteFile(path, bytes);
    return path;
  }
  // A font of glyphWidth x glyphHeight cells whose only ink is `inked`
  // (top-down strip coordinates), in a full 16 x 16 glyph strip.
  bool LoadWithInk(OFnt& font, std::uint8_t glyphWidth, std::uint8_t glyphHeight,
                   const std::vector<std::pair<std::int32_t, std::int32_t>>& inked, Bgr ink = {1, 0, 0}) {
    // Both sides are 16 glyphs long, so the width is a multiple of 16 and the rows need no
    // padding. A glyph size of 0 would give an empty strip, which LoadFont refuses.
    StripImage strip(16 * glyphWidth, 16 * glyphHeight);
    for (const auto& [x, y] : inked) strip.Set(x, y, ink);
    return font.LoadFont(Write(FontBytes(glyphWidth, glyphHeight, strip)).c_str());
  }

  testing::TempDir dir_;

 private:
  int files_ = 0;
};

TEST_F(FontTest, LoadCopiesHeaderAndPixelBlockAndIgnoresTrailingBytes) {
  StripImage strip(16, 4);
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 0; x < 16; ++x) strip.Set(x, y, {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)});
  }
  std::vector<std::uint8_t> bytes = FontBytes(0x42, 1, 2, 16, 4, strip.block());
  bytes.push_back(0x99);
  OFnt font;
  ASSERT_TRUE(font.LoadFont(Write(bytes).c_str()));
  EXPECT_EQ(font.headerByte, 0x42);
  EXPECT_EQ(font.glyphWidth, 1);
  EXPECT_EQ(font.glyphHeight, 2);
  ASSERT_EQ(font.strip->width(), 16);
  ASSERT_EQ(font.strip->height(), 4);
  EXPECT_EQ(std::memcmp(font.strip->store->pixels, strip.block().data(), strip.block().size()), 0);
  EXPECT_EQ(PixelAt(*font.strip, 3, 2), (Bgr{3, 2, 5}));
}

TEST_F(FontTest, RefusedFilesKeepTheStripAndOnlyTheHeaderBytesRead) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t headerByte, glyphWidth, glyphHeight;  // expected afterwards
  };
  const std::vector<std::uint8_t> none;
  // Expected values follow how far reading got: 7, 1, 1 belong to the font loaded first, and each
  // field that arrived replaces its own. A width of 6 makes 18-byte rows, not a multiple of 4.
  // 4084 and 4081 exceed 16 * 255 = 4080; 4084 is itself a multiple of 4, so its refusal is not
  // about padding. In the last case three bytes per pixel would overflow 32 bits.
  const std::vector<Case> cases = {
      {"empty file", {}, 7, 1, 1},
      {"wrong magic", {0xAB, 9, 9, 9, 16, 0, 0, 0, 1, 0, 0, 0}, 7, 1, 1},
      {"ends after headerByte", {0xAA, 9}, 9, 1, 1},
      {"ends after the glyph size", {0xAA, 9, 8, 12}, 9, 8, 12},
      {"ends inside the width", {0xAA, 9, 8, 12, 16, 0}, 9, 8, 12},
      {"ends inside the height", {0xAA, 9, 8, 12, 16, 0, 0, 0, 1}, 9, 8, 12},
      {"zero width", FontBytes(9, 8, 12, 0, 4, none), 9, 8, 12},
      {"negative width", FontBytes(9, 8, 12, -16, 4, none), 9, 8, 12},
      {"lowest width", FontBytes(9, 8, 12, INT32_MIN, 4, none), 9, 8, 12},
      {"zero height", FontBytes(9, 8, 12, 16, 0, none), 9, 8, 12},
      {"negative height", FontBytes(9, 8, 12, 16, -1, none), 9, 8, 12},
      {"padded rows", FontBytes(9, 8, 12, 6, 4, none), 9, 8, 12},
      {"wider than 16 glyphs of 255", FontBytes(9, 8, 12, 4084, 1, none), 9, 8, 12},
      {"taller than 16 glyphs of 255", FontBytes(9, 8, 12, 4, 4081, none), 9, 8, 12},
      {"huge", FontBytes(9, 8, 12, INT32_MAX - 3, INT32_MAX, none), 9, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OFnt font;
    ASSERT_TRUE(LoadWithInk(font, 1, 1, {{0, 0}}));
    // The cases with a bad size carry no pixel block, and a short block alone would replace the
    // strip, as the next test shows. Finding the 16 x 16 strip intact therefore proves that the
    // size itself was refused.
    const std::vector<std::uint8_t> before = Memory(*font.strip);
    EXPECT_FALSE(font.LoadFont(Write(c.bytes).c_str()));
    EXPECT_EQ(font.headerByte, c.headerByte);
    EXPECT_EQ(font.glyphWidth, c.glyphWidth);
    EXPECT_EQ(font.glyphHeight, c.glyphHeight);
    ASSERT_EQ(font.strip->width(), 16);
    ASSERT_EQ(font.strip->height(), 16);
    EXPECT_EQ(Memory(*font.strip), before);
  }
  OFnt font;
  EXPECT_FALSE(font.LoadFont(dir_.File("missing.fnt").c_str()));
  EXPECT_FALSE(font.LoadFont(std::filesystem::path()));
}

TEST_F(FontTest, PixelBlockOneByteShortIsRefusedButLeavesTheNewStrip) {
  StripImage strip(16, 2);
  for (std::int32_t x = 0; x < 16; ++x) {
    strip.Set(x, 0, {200, 201, 202});
    strip.Set(x, 1, {100, 101, 102});
  }
  std::vector<std::uint8_t> bytes = FontBytes(1, 1, strip);
  bytes.pop_back();
  OFnt font;
  // This blank strip is 32 x 32, so the 16 x 2 found afterwards can only come from the failed
  // load.
  ASSERT_TRUE(LoadWithInk(font, 2, 2, {}));
  EXPECT_FALSE(font.LoadFont(Write(bytes).c_str()));
  ASSERT_EQ(font.strip->width(), 16);
  ASSERT_EQ(font.strip->height(), 2);
  // The bottom row comes first in the block, so only the last byte of the
  // top row is missing and stays black.
  EXPECT_EQ(PixelAt(*font.strip, 0, 1), (Bgr{100, 101, 102}));
  EXPECT_EQ(PixelAt(*font.strip, 0, 0), (Bgr{200, 201, 202}));
  EXPECT_EQ(PixelAt(*font.strip, 15, 0), (Bgr{200, 201, 0}));
  // The font still draws from what arrived.
  OBitmap target(1, 1);
  // With 1 x 1 glyphs, code 16 is column 0 of row 1, whose blue byte 100 counts as ink.
  font.DrawGlyph(target, 0, 0, 16, 9, 8, 7);
  EXPECT_EQ(PixelAt(target, 0, 0), (Bgr{7, 8, 9}));
}

TEST_F(FontTest, CodeSelectsColumnModSixteenAndRowDivSixteen) {
  struct Case {
    std::uint8_t code;
    std::int32_t column, row;
  };
  for (const Case c : {Case{0, 0, 0}, Case{17, 1, 1}, Case{255, 15, 15}, Case{32, 0, 2}, Case{15, 15, 0}}) {
    SCOPED_TRACE(int{c.code});
    // Glyphs 3 x 2: ink at the glyph's top-left and bottom-right pixels.
    OFnt font;
    // Ink in two opposite corners exposes a wrong origin as well as a wrong size. For code 17 the
    // strip pixels are (3, 2) and (5, 3).
    ASSERT_TRUE(LoadWithInk(font, 3, 2, {{c.column * 3, c.row * 2}, {c.column * 3 + 2, c.row * 2 + 1}}));
    OBitmap target;
    ASSERT_TRUE(target.Allocate(5, 4, 0xFFFFFF));
    font.DrawGlyph(target, 1, 1, c.code, 0x30, 0x20, 0x10);
    const Bgr ink{0x10, 0x20, 0x30}, black{0, 0, 0}, white{255, 255, 255};
    for (std::int32_t y = 0; y < 4; ++y) {
      for (std::int32_t x = 0; x < 5; ++x) {
        const bool inCell = x >= 1 && x < 4 && y >= 1 && y < 3;
        const bool inked = (x == 1 && y == 1) || (x == 3 && y == 2);
        EXPECT_EQ(PixelAt(target, x, y), !inCell ? white : inked ? ink : black) << x << "," << y;
      }
    }
    // Every other glyph of this strip is blank.
    font.DrawGlyph(target, 1, 1, static_cast<std::uint8_t>(c.code ^ 1), 0x30, 0x20, 0x10);
    EXPECT_EQ(PixelAt(target, 1, 1), black);
    EXPECT_EQ(PixelAt(target, 3, 2), black);
  }
}

TEST_F(FontTest, InkIsTheBlueByteAlone) {
  struct Case {
    Bgr strip;
    bool ink;
  };
  const std::vector<Case> cases = {
      {{0, 255, 255}, false}, {{1, 0, 0}, true}, {{255, 255, 255}, true}, {{0, 0, 0}, false}, {{0, 1, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.strip));
    OFnt font;
    ASSERT_TRUE(LoadWithInk(font, 1, 1, {{0, 0}}, c.strip));
    OBitmap target(1, 1);
    font.DrawGlyph(target, 0, 0, 0, 0x11, 0x22, 0x33);
    EXPECT_EQ(PixelAt(target, 0, 0), (c.ink ? Bgr{0x33, 0x22, 0x11} : Bgr{0, 0, 0}));
  }
}

TEST_F(FontTest, CellsAreOpaqueAndRedrawingLeavesNoTrace) {
  std::vector<std::pair<std::int32_t, std::int32_t>> inked;
  // Glyph 0 has ink in each of its 8 columns and glyph 1 only in columns 0, 2 and 4, so leftovers
  // of the first would show.
  for (std::int32_t x = 0; x < 8; ++x) inked.push_back({x, x % 3});      // glyph 0
  for (std::int32_t y = 0; y < 3; ++y) inked.push_back({8 + y * 2, y});  // glyph 1
  OFnt font;
  ASSERT_TRUE(LoadWithInk(font, 8, 3, inked));
  OBitmap once(10, 5);
  OBitmap over(10, 5);
  Scribble(over, 1);
  const std::vector<std::uint8_t> scribbled = Memory(over);
  font.DrawGlyph(once, 1, 1, 1, 1, 2, 3);
  font.DrawGlyph(over, 1, 1, 0, 200, 100, 50);
  font.DrawGlyph(over, 1, 1, 1, 1, 2, 3);
  font.DrawGlyph(over, 1, 1, 1, 1, 2, 3);
  for (std::int32_t y = 0; y < 5; ++y) {
    for (std::int32_t x = 0; x < 10; ++x) {
      const bool inCell = x >= 1 && x < 9 && y >= 1 && y < 4;
      const std::uint8_t* p = scribbled.data() + (over.Row(y) - over.store->pixels) + 3 * x;
      EXPECT_EQ(PixelAt(over, x, y), (inCell ? PixelAt(once, x, y) : Bgr{p[0], p[1], p[2]})) << x << "," << y;
    }
  }
}

TEST_F(FontTest, ZeroGlyphSizeChangesNothing) {
  for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}}) {
    OFnt font;
    // The size is set to 0 after loading because a strip for zero-sized glyphs would itself be
    // refused.
    ASSERT_TRUE(LoadWithInk(font, 4, 4, {{0, 0}}));
    font.glyphWidth = static_cast<std::uint8_t>(width);
    font.glyphHeight = static_cast<std::uint8_t>(height);
    OBitmap target(8, 8);
    Scribble(target, 2);
    const std::vector<std::uint8_t> before = Memory(target);
    font.DrawGlyph(target, 0, 0, 0, 1, 2, 3);
    EXPECT_EQ(Memory(target), before);
  }
}

TEST_F(FontTest, EmptyFontOrTargetDrawsNothing) {
  OFnt unloaded;
  OBitmap target(4, 4);
  const std::vector<std::uint8_t> before = Memory(target);
  // With a size of 2 x 2, a zero glyph size cannot be the reason that nothing is drawn.
  unloaded.glyphWidth = 2;
  unloaded.glyphHeight = 2;
  unloaded.DrawGlyph(target, 0, 0, 0, 1, 2, 3);
  EXPECT_EQ(Memory(target), before);
  OFnt font;
  ASSERT_TRUE(LoadWithInk(font, 2, 2, {{0, 0}}));
  OBitmap empty;
  font.DrawGlyph(empty, 0, 0, 0, 1, 2, 3);
}

// Matches the literal renderer over random strips, codes, colours and
// positions, including cells that cross the target's edges and glyph
// rectangles that cross (or lie beyond) the edge of a partial strip. The
// section's padding and spare row must come out untouched.
TEST_F(FontTest, MatchesTheLiteralRendererAndClipsAtEveryEdge) {
  struct Case {
    std::uint8_t glyphWidth, glyphHeight;
    std::int32_t stripWidth, stripHeight;
    std::int32_t targetWidth, targetHeight;
  };
  // In the partial strip, glyph column 7 starts at x = 56 and keeps 4 of its 8 pixel columns,
  // glyph row 4 starts at y = 48 and keeps 2 of its 12 pixel rows, and column 8, at x = 64, lies
  // beyond the edge entirely.
  const std::vector<Case> cases = {
      {8, 12, 128, 192, 61, 37},   // the screen's cell size, full strip
      {1, 1, 16, 16, 5, 3},        // width 5: one padding byte per target row
      {3, 5, 48, 80, 13, 11},      // tail bytes after whole words
      {11, 7, 176, 112, 30, 20},   // one word beyond the 24-byte chunk
      {8, 12, 60, 50, 40, 40},     // partial strip: glyphs cut or missing
      {255, 2, 4080, 32, 300, 9},  // widest glyphs
  };
  std::mt19937 random(1234);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.glyphWidth} << "x" << int{c.glyphHeight} << " strip " << c.stripWidth
                                      << "x" << c.stripHeight);
    StripImage strip(c.stripWidth, c.stripHeight);
    for (std::int32_t y = 0; y < c.stripHeight; ++y) {
      for (std::int32_t x = 0; x < c.stripWidth; ++x) {
        // Bit 0 decides whether blue can be non-zero, so about half the pixels are blank, while
        // green and red stay random and must have no influence.
        const std::uint32_t bits = random();
        strip.Set(x, y,
                  {static_cast<std::uint8_t>(bits & 1 ? bits >> 8 : 0), static_cast<std::uint8_t>(bits >> 16),
                   static_cast<std::uint8_t>(bits >> 24)});
      }
    }
    OFnt font;
    ASSERT_TRUE(font.LoadFont(Write(FontBytes(c.glyphWidth, c.glyphHeight, strip)).c_str()));
    OBitmap actual(c.targetWidth, c.targetHeight);
    OBitmap expected(c.targetWidth, c.targetHeight);
    Scribble(actual, 3);
    Scribble(expected, 3);
    // The range reaches one pixel beyond a full miss on either side. For an 8-pixel glyph on a
    // 61-pixel target, x runs from -9, where the cell's last pixel is at -2, to 62.
    std::uniform_int_distribution<std::int32_t> xs(-c.glyphWidth - 1, c.targetWidth + 1);
    std::uniform_int_distribution<std::int32_t> ys(-c.glyphHeight - 1, c.targetHeight + 1);
    for (int n = 0; n < 400; ++n) {
      const std::int32_t x = xs(random);
      const std::int32_t y = ys(random);
      const auto code = static_cast<std::uint8_t>(n < 3 ? (n == 0 ? 0 : n == 1 ? 17 : 255) : random());
      const std::uint32_t colour = random();
      const auto red = static_cast<std::uint8_t>(colour), green = static_cast<std::uint8_t>(colour >> 8),
                 blue = static_cast<std::uint8_t>(colour >> 16);
      const std::vector<std::uint8_t> before = Memory(actual);
      // Clearing comes before the draw, so the damage checked below belongs to this draw alone.
      actual.store->damage.Clear();
      font.DrawGlyph(actual, x, y, code, red, green, blue);
      LiteralGlyph(font, expected, x, y, code, red, green, blue);
      // Both surfaces carry over from draw to draw, so one mismatch would spoil the rest; ASSERT
      // stops at the first.
      ASSERT_EQ(Memory(actual), Memory(expected)) << "code " << int{code} << " at " << x << "," << y;
      ExpectDamageCoversChangesWithinCell(actual, before, {x, y, x + c.glyphWidth, y + c.glyphHeight});
    }
  }
}

}  // namespace
}  // namespace charveil

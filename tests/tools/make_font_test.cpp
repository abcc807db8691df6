// make-font end to end: console fonts built here go through the program, and
// the font file it writes is loaded and drawn by the screensaver's own font
// code.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "art/font.h"
#include "support/fixtures.h"
#include "support/run_tool.h"

namespace charveil::testing {
namespace {

// A glyph as text rows, '#' for ink.
using GlyphRows = std::vector<std::string>;

// Packs text rows into PSF bitmap rows: the leftmost pixel is the highest bit, and a row is padded
// to whole bytes. Width 5 takes one byte, so "#...#" becomes 0x88. The rows must be at least
// `width` characters long.
std::vector<std::uint8_t> PackRows(const GlyphRows& rows, std::int32_t width) {
  const std::int32_t rowBytes = (width + 7) / 8;
  std::vector<std::uint8_t> out;
  for (const std::string& row : rows) {
    std::vector<std::uint8_t> packed(rowBytes, 0);
    for (std::int32_t x = 0; x < width; ++x) {
      if (row[x] == '#') packed[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// Encodes one character of up to 16 bits as UTF-8. 0xE9 becomes C3 A9, and 0x2588 becomes E2 96
// 88.
void PutUtf8(std::vector<std::uint8_t>& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// PSF 2 with a Unicode table; table[g] lists glyph g's characters, and a
// sequence entry (after 0xFE) that must not be taken as a single character.
std::vector<std::uint8_t> Psf2(std::int32_t width, std::int32_t height, const std::vector<GlyphRows>& glyphs,
                               const std::vector<std::vector<char32_t>>& table) {
  std::vector<std::uint8_t> out = {0x72, 0xB5, 0x4A, 0x86};
  // Size of one glyph with its rows padded: 5 x 7 gives 1 x 7 = 7 bytes.
  const std::int32_t glyphBytes = (width + 7) / 8 * height;
  // After the four magic bytes come version, header size, flags, glyph count, bytes per glyph,
  // height and width. Height precedes width. With the magic, the seven numbers make up the stated
  // 32 bytes. Flag 1 announces the Unicode table.
  for (std::int32_t v : {0, 32, table.empty() ? 0 : 1, static_cast<std::int32_t>(glyphs.size()), glyphBytes, height,
                         width}) {
    PutI32(out, v);
  }
  for (const GlyphRows& g : glyphs) {
    const std::vector<std::uint8_t> packed = PackRows(g, width);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  // Entries have no index and belong to the glyphs by position, so the table needs one for each
  // glyph. 0xFE and 0xFF never occur in UTF-8 and can serve as separators.
  for (const auto& characters : table) {
    for (char32_t c : characters) PutUtf8(out, c);
    out.push_back(0xFE);
    // The sequence is 'e' followed by a combining acute accent. A reader that ignored 0xFE would
    // assign plain 'e' to the glyph.
    PutUtf8(out, 'e');
    PutUtf8(out, 0x301);
    out.push_back(0xFF);
  }
  return out;
}

// Returns nothing because the ASSERT macros need a void function; a failure leaves only this
// helper, not the calling test.
void WriteGzip(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  // Closing writes out what zlib still holds; the file is not complete before this.
  gzclose(file);
}

const GlyphRows kBlank5x7 = {".....", ".....", ".....", ".....", ".....", ".....", "....."};
const GlyphRows kA5x7 = {"..#..", ".#.#.", "#...#", "#####", "#...#", "#...#", "....."};
const GlyphRows kBlock5x7 = {"#####", "#####", "#####", "#####", "#####", "#####", "#####"};
// The ink in the bottom row makes a lost or shifted last row visible.
const GlyphRows kE5x7 = {"#####", "#....", "###..", "#....", "#####", ".....", ".#..."};

// Draws `code` and checks every pixel of the cell against `expected`.
void ExpectGlyph(const OFnt& font, std::uint8_t code, const GlyphRows& expected) {
  OBitmap target;
  // The grey fill shows whether the cell's background is really painted: pixels without ink must
  // come out black, not stay grey. The glyph is drawn at 1, 1, off the corner, so a wrong offset
  // shows as well.
  ASSERT_TRUE(target.Allocate(font.glyphWidth + 2, font.glyphHeight + 2, 0x808080));
  font.DrawGlyph(target, 1, 1, code, 10, 200, 30);
  for (std::int32_t y = 0; y < font.glyphHeight; ++y) {
    for (std::int32_t x = 0; x < font.glyphWidth; ++x) {
      const std::uint8_t* p = target.Row(y + 1) + 3 * (x + 1);
      const bool ink = expected[y][x] == '#';
      // Pixels are stored blue, green, red, so the red of 10 passed to DrawGlyph is expected in
      // p[2].
      EXPECT_EQ(p[0], ink ? 30 : 0) << "code " << int{code} << " at " << x << "," << y;
      EXPECT_EQ(p[1], ink ? 200 : 0) << "code " << int{code} << " at " << x << "," << y;
      EXPECT_EQ(p[2], ink ? 10 : 0) << "code " << int{code} << " at " << x << "," << y;
    }
  }
}

TEST(MakeFont, UnicodeTableFontDrawsItsGlyphsAtTheirCodePageCodes) {
  // The same font goes through plain and compressed; make-font must accept both with the same
  // result.
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "gzip" : "plain");
    TempDir dir;
    // 'A' and 'a' share one glyph, which must be copied to both codes. The last two characters
    // have codes that differ from their Unicode values.
    const std::vector<std::uint8_t> psf =
        Psf2(5, 7, {kBlank5x7, kA5x7, kBlock5x7, kE5x7}, {{' '}, {'A', 'a'}, {0x2588}, {0xE9}});
    const std::string source = dir.File(compressed ? "font.psf.gz" : "font.psf");
    if (compressed) {
      WriteGzip(source, psf);
    } else {
      WriteFile(source, psf);
    }
    const ToolResult run = RunTool({"make-font", source, "--out", dir.File("f.fnt")});
    ASSERT_EQ(run.status, 0) << run.err;

    OFnt font;
    ASSERT_TRUE(font.LoadFont(dir.File("f.fnt").c_str()));
    EXPECT_EQ(font.glyphWidth, 5);
    EXPECT_EQ(font.glyphHeight, 7);
    // The strip holds 256 cells as 16 x 16, so it measures 16 x 5 = 80 by 16 x 7 = 112 pixels.
    EXPECT_EQ(font.strip->width(), 80);
    EXPECT_EQ(font.strip->height(), 112);
    ExpectGlyph(font, 'A', kA5x7);
    ExpectGlyph(font, 'a', kA5x7);
    ExpectGlyph(font, 219, kBlock5x7);  // the full block
    ExpectGlyph(font, 130, kE5x7);      // e acute
    // 'e' appears only inside a sequence, and 'B' not at all.
    ExpectGlyph(font, 'e', kBlank5x7);
    ExpectGlyph(font, 'B', kBlank5x7);
    ExpectGlyph(font, 0, kBlank5x7);
  }
}

TEST(MakeFont, FontWithoutTableKeepsGlyphOrder) {
  // PSF 1, 256 glyphs of 8 x 2: glyph g has the bits of g in row 0 and of
  // 255 - g in row 1.
  std::vector<std::uint8_t> psf = {0x36, 0x04, 0x00, 2};
  for (std::int32_t g = 0; g < 256; ++g) {
    psf.push_back(static_cast<std::uint8_t>(g));
    psf.push_back(static_cast<std::uint8_t>(255 - g));
  }
  TempDir dir;
  WriteFile(dir.File("font.psf"), psf);
  const ToolResult run = RunTool({"make-font", dir.File("font.psf"), "--out", dir.File("f.fnt")});
  ASSERT_EQ(run.status, 0) << run.err;
  OFnt font;
  ASSERT_TRUE(font.LoadFont(dir.File("f.fnt").c_str()));
  ASSERT_EQ(font.glyphWidth, 8);
  ASSERT_EQ(font.glyphHeight, 2);
  // Rebuilds the expected picture from the code. The two rows are complements: 0x5A has 0x5A above
  // 0xA5, so no two glyphs are alike and a shift by one code shows.
  auto rows = [](std::int32_t g) {
    GlyphRows out(2, std::string(8, '.'));
    for (std::int32_t x = 0; x < 8; ++x) {
      if (g & (0x80 >> x)) out[0][x] = '#';
      if ((255 - g) & (0x80 >> x)) out[1][x] = '#';
    }
    return out;
  };
  for (std::int32_t code : {1, 17, 0x5A, 127, 128, 255}) ExpectGlyph(font, static_cast<std::uint8_t>(code), rows(code));
  // Code 0 is drawn blank although glyph 0 of the source has a full second row: make-font does not
  // carry that glyph over.
  ExpectGlyph(font, 0, GlyphRows(2, std::string(8, '.')));
}

TEST(MakeFont, RefusesWhatItCannotUse) {
  std::vector<std::uint8_t> truncated = Psf2(5, 7, {kA5x7, kA5x7}, {});
  // The header still promises two glyphs of 7 bytes, but the last one now has only four of its
  // rows.
  truncated.resize(truncated.size() - 3);
  std::vector<std::uint8_t> badTable = Psf2(5, 7, {kA5x7, kA5x7}, {{'A'}, {'B'}});
  badTable.pop_back();  // the last glyph's entry never ends
  // This size and the next are one past 255 in a single direction, so width and height are tested
  // apart.
  const std::vector<GlyphRows> wide = {GlyphRows(2, std::string(256, '#'))};
  const std::vector<GlyphRows> tall = {GlyphRows(256, std::string(1, '#'))};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "empty"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PSF"},
      {"truncated glyphs", truncated, "cut short"},
      {"unterminated table", badTable, "cut short"},
      {"too wide", Psf2(256, 2, wide, {}), "larger than 255"},
      {"too tall", Psf2(1, 256, tall, {}), "larger than 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per row, so the check for f.fnt sees only what this run wrote.
    TempDir dir;
    WriteFile(dir.File("font.psf"), c.bytes);
    const ToolResult run = RunTool({"make-font", dir.File("font.psf"), "--out", dir.File("f.fnt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(dir.File("font.psf")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("f.fnt")));
  }
  TempDir dir;
  const ToolResult missing = RunTool({"make-font", dir.File("none.psf"), "--out", dir.File("f.fnt")});
  EXPECT_EQ(missing.status, 1);
  // A missing file has its own message, apart from the complaints about content above.
  EXPECT_NE(missing.err.find("none.psf: cannot open"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace charveil::testing

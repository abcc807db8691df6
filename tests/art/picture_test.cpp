/*
 * Checks how OImg builds its cells from a picture file or straight from a PictureContent. A
 * complete file holds a header, one glyph code per cell and a JPEG plane with one pixel per cell,
 * and what a failed load leaves in the picture depends on which of these parts was bad. Build
 * makes whole files, while Header, Plane and Concat assemble unusual or damaged ones by hand.
 * Loads likely to make the JPEG decoder print messages go through the fixture's Load, which
 * captures stderr.
 */
#include "art/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/jpeg_encode.h"
#include "common/picture_file.h"
#include "art/reveal.h"
#include "imaging/bitmap.h"
#include "support/fixtures.h"
#include "support/picture_contents.h"

namespace charveil {
namespace {

using testing::GradientPicture;
using testing::LetterPicture;

std::vector<std::uint8_t> Build(const PictureContent& content) {
  std::string error;
  std::vector<std::uint8_t> bytes = tools::BuildPictureFile(content, 100, &error);
  // An empty result means the build failed. EXPECT records that and goes on, so the caller then
  // receives the empty bytes.
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// Despite its name, rgb holds as many bytes per pixel as color calls for: the grey test passes 6
// bytes for 3 x 2 pixels and the CMYK case passes 24. Quality 100 keeps the loss small enough for
// the tolerance of 3 in the grey test.
std::vector<std::uint8_t> Plane(const std::vector<std::uint8_t>& rgb, std::int32_t width, std::int32_t height,
                                tools::JpegColor color = tools::JpegColor::Rgb) {
  tools::JpegOptions options;
  options.quality = 100;
  options.color = color;
  return tools::EncodeJpeg(rgb.data(), width, height, options);
}

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Yields 10 bytes. The sizes are signed 16-bit values, so the refusal cases can write -3 or 257 as
// easily as 3.
std::vector<std::uint8_t> Header(std::int16_t width, std::int16_t height) {
  std::vector<std::uint8_t> bytes;
  tools::AppendPictureHeader(bytes, 7, -12345, 321, width, height);
  return bytes;
}

// Reads width * height cells, so a picture with those sizes set must have its cells allocated.
std::vector<std::uint8_t> Glyphs(const OImg& picture) {
  std::vector<std::uint8_t> glyphs;
  for (std::int32_t i = 0; i < picture.width * picture.height; ++i) glyphs.push_back(picture.cells[i].glyph);
  return glyphs;
}

class PictureTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    testing::WriteFile(path, bytes);
    return path;
  }

  // Loads with the library's messages kept off the test output.
  static bool Load(OImg& picture, const std::string& path) {
    ::testing::internal::CaptureStderr();
    // The result is kept until the capture has been closed. GoogleTest allows one stderr capture
    // at a time, so leaving it open would break the next call.
    const bool loaded = picture.LoadPicture(path.c_str());
    ::testing::internal::GetCapturedStderr();
    return loaded;
  }

  testing::TempDir dir_;
};

TEST_F(PictureTest, CellsTakeGlyphsRowMajorAndTheColourOfTheirPlanePixel) {
  const std::vector<std::uint8_t> file = Build(LetterPicture());
  OImg picture;
  ASSERT_TRUE(picture.LoadPicture(Write("letters.asc", file).c_str()));
  EXPECT_EQ(picture.kind, 7);
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.extraWord1, -12345);
  EXPECT_EQ(picture.extraWord2, 321);
  ASSERT_NE(picture.cells, nullptr);

  // The plane as the decoder makes it: the cells must match it exactly.
  OBitmap plane;
  const std::int32_t planeStart = 10 + 6;
  ASSERT_TRUE(plane.DecodeJpeg(file.data() + planeStart, static_cast<std::int32_t>(file.size()) - planeStart));
  const PictureContent content = LetterPicture();
  const char* letters = "ABCDEF";
  for (std::int32_t row = 0; row < 2; ++row) {
    for (std::int32_t column = 0; column < 3; ++column) {
      SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
      const ArtCell& cell = picture.At(row, column);
      EXPECT_EQ(cell.glyph, letters[row * 3 + column]);
      EXPECT_EQ(cell.state, 0);
      const std::uint8_t* pixel = plane.Row(row) + 3 * column;
      EXPECT_EQ(cell.blue, pixel[0]);
      EXPECT_EQ(cell.green, pixel[1]);
      EXPECT_EQ(cell.red, pixel[2]);
      // The content stores red first, the plane blue first. Row 1, column 2 is cell 5, so its
      // colour starts at index 15. JPEG is lossy, hence the tolerance of 8 here beside the exact
      // match with the decoded plane.
      const std::uint8_t* wanted = &content.colors[static_cast<std::size_t>((row * 3 + column) * 3)];
      EXPECT_NEAR(cell.red, wanted[0], 8);
      EXPECT_NEAR(cell.green, wanted[1], 8);
      EXPECT_NEAR(cell.blue, wanted[2], 8);
    }
  }
}

TEST_F(PictureTest, ReloadingTheSameFileGivesIdenticalFreshCells) {
  const std::string path = Write("letters.asc", Build(LetterPicture()));
  OImg picture;
  ASSERT_TRUE(picture.LoadPicture(path.c_str()));
  // A copy, because the reload may replace the array. The edits to cell 4 that follow would show
  // up if loading did not rewrite both glyph and state.
  const std::vector<ArtCell> first(picture.cells, picture.cells + 6);
  picture.cells[4].state = 1;
  picture.cells[4].glyph = 'x';
  ASSERT_TRUE(picture.LoadPicture(path.c_str()));
  ASSERT_EQ(picture.width * picture.height, 6);
  EXPECT_EQ(std::memcmp(picture.cells, first.data(), sizeof(ArtCell) * 6), 0);
}

TEST_F(PictureTest, MissingFileLeavesThePictureUntouched) {
  OImg picture;
  ASSERT_TRUE(picture.LoadPicture(Write("letters.asc", Build(LetterPicture())).c_str()));
  // Keeping the address lets the test tell an untouched array from one rebuilt with equal
  // contents. The files refused further down do change the picture, unlike one that cannot be
  // opened.
  const ArtCell* cells = picture.cells;
  const std::vector<ArtCell> before(cells, cells + 6);
  EXPECT_FALSE(picture.LoadPicture(dir_.File("absent.asc").c_str()));
  EXPECT_EQ(picture.cells, cells);
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.kind, 7);
  EXPECT_EQ(std::memcmp(picture.cells, before.data(), sizeof(ArtCell) * 6), 0);
}

TEST_F(PictureTest, GreyPlaneGivesGreyCells) {
  PictureContent content = LetterPicture();
  const std::vector<std::uint8_t> grey = {0, 50, 100, 150, 200, 250};
  const std::vector<std::uint8_t> file =
      Concat(Concat(Header(3, 2), content.glyphs), Plane(grey, 3, 2, tools::JpegColor::Grey));
  OImg picture;
  ASSERT_TRUE(Load(picture, Write("grey.asc", file)));
  for (std::int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(picture.cells[i].red, picture.cells[i].green) << "cell " << i;
    EXPECT_EQ(picture.cells[i].green, picture.cells[i].blue) << "cell " << i;
    EXPECT_NEAR(picture.cells[i].red, grey[static_cast<std::size_t>(i)], 3) << "cell " << i;
  }
}

TEST_F(PictureTest, PlaneCutShortStillLoadsWithEveryGlyph) {
  const PictureContent content = GradientPicture(40, 40);
  const std::vector<std::uint8_t> file = Build(content);
  OImg whole;
  ASSERT_TRUE(whole.LoadPicture(Write("whole.asc", file).c_str()));
  // Half of the plane is gone.
  const std::size_t planeStart = 10 + 40 * 40;
  // The 1610 bytes of header and glyph codes stay whole, and half of the JPEG follows. Only the
  // first 40 cells, the top row, are then compared in colour, as lower rows may depend on the lost
  // half.
  const std::vector<std::uint8_t> cut(file.begin(),
                                      file.begin() + static_cast<std::ptrdiff_t>(planeStart + (file.size() - planeStart) / 2));
  OImg picture;
  ASSERT_TRUE(Load(picture, Write("cut.asc", cut)));
  ASSERT_EQ(picture.width, 40);
  ASSERT_EQ(picture.height, 40);
  EXPECT_EQ(Glyphs(picture), content.glyphs);
  EXPECT_EQ(std::memcmp(picture.cells, whole.cells, sizeof(ArtCell) * 40), 0) << "top row differs";
}

TEST_F(PictureTest, RefusedFilesLeaveAUsablePicture) {
  const PictureContent letters = LetterPicture();
  const std::vector<std::uint8_t> good = Build(letters);
  std::vector<std::uint8_t> wrongMagic = good;
  wrongMagic[0] = 0xAB;
  const std::vector<std::uint8_t> withGlyphs = Concat(Header(3, 2), letters.glyphs);
  // With two codes short, the load keeps none of the four that arrived: the expected glyphs are
  // all 0.
  const std::vector<std::uint8_t> noGlyphs(6, 0);
  const std::vector<std::uint8_t> cmyk(3 * 2 * 4, 0x40);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int16_t width, height;
    std::uint8_t kind;
    std::vector<std::uint8_t> glyphs;  // empty: the picture has no cells
  };
  // A bad header leaves no cells. The 9-byte file has its width but not its whole height, so width
  // 3 stays beside height 0, whereas an out-of-range size zeroes both. Short glyph codes leave 6
  // blank cells. Trouble with the plane leaves the codes in place on black cells, and a plane
  // smaller or larger than 3 x 2 counts as trouble.
  const Case cases[] = {
      {"first byte 0xAB", wrongMagic, 0, 0, 0, {}},
      {"empty file", {}, 0, 0, 0, {}},
      {"ends after the magic", {0xAA}, 0, 0, 0, {}},
      {"ends inside the height", std::vector<std::uint8_t>(good.begin(), good.begin() + 9), 3, 0, 7, {}},
      {"width 0", Concat(Header(0, 2), letters.glyphs), 0, 0, 7, {}},
      {"width 257", Concat(Header(257, 2), letters.glyphs), 0, 0, 7, {}},
      {"negative width", Concat(Header(-3, 2), letters.glyphs), 0, 0, 7, {}},
      {"height 300", Concat(Header(3, 300), letters.glyphs), 0, 0, 7, {}},
      {"negative height", Concat(Header(3, -1), letters.glyphs), 0, 0, 7, {}},
      {"ends inside the glyph codes", std::vector<std::uint8_t>(withGlyphs.begin(), withGlyphs.end() - 2), 3, 2, 7,
       noGlyphs},
      {"nothing after the glyph codes", withGlyphs, 3, 2, 7, letters.glyphs},
      {"no JPEG after the glyph codes", Concat(withGlyphs, std::vector<std::uint8_t>(100, 0x33)), 3, 2, 7,
       letters.glyphs},
      {"plane of 2 x 2", Concat(withGlyphs, Plane(std::vector<std::uint8_t>(12, 90), 2, 2)), 3, 2, 7,
       letters.glyphs},
      {"plane of 3 x 3", Concat(withGlyphs, Plane(std::vector<std::uint8_t>(27, 90), 3, 3)), 3, 2, 7,
       letters.glyphs},
      {"four-component plane", Concat(withGlyphs, Plane(cmyk, 3, 2, tools::JpegColor::Cmyk)), 3, 2, 7,
       letters.glyphs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OImg picture;
    // Starting from a loaded 5 x 4 picture makes leftovers visible: a kept size or cell would not
    // match the expected values.
    ASSERT_TRUE(picture.LoadPicture(Write("before.asc", Build(GradientPicture(5, 4))).c_str()));
    EXPECT_FALSE(Load(picture, Write("refused.asc", c.bytes)));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.kind, c.kind);
    if (c.glyphs.empty()) {
      EXPECT_EQ(picture.cells, nullptr);
      continue;
    }
    ASSERT_NE(picture.cells, nullptr);
    EXPECT_EQ(Glyphs(picture), c.glyphs);
    for (std::int32_t i = 0; i < picture.width * picture.height; ++i) {
      const ArtCell& cell = picture.cells[i];
      EXPECT_EQ(cell.red | cell.green | cell.blue | cell.state, 0) << "cell " << i << " is not hidden black";
    }
  }
}

TEST(PictureContentTest, CellsTakeTheContentExactly) {
  const PictureContent content = LetterPicture();
  OImg picture;
  ASSERT_TRUE(picture.SetContent(content));
  EXPECT_EQ(picture.kind, 7);
  EXPECT_EQ(picture.extraWord1, -12345);
  EXPECT_EQ(picture.extraWord2, 321);
  ASSERT_EQ(picture.width, 3);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(Glyphs(picture), content.glyphs);
  for (std::size_t i = 0; i < 6; ++i) {
    const ArtCell& cell = picture.cells[i];
    // No JPEG lies between content and cells here, so colours must match exactly.
    EXPECT_EQ(cell.red, content.colors[3 * i]) << "cell " << i;
    EXPECT_EQ(cell.green, content.colors[3 * i + 1]) << "cell " << i;
    EXPECT_EQ(cell.blue, content.colors[3 * i + 2]) << "cell " << i;
    EXPECT_EQ(cell.state, 0) << "cell " << i;
  }
}

TEST(PictureContentTest, ContentThatDoesNotFitLeavesAnEmptyPicture) {
  for (const auto& [name, content] : testing::MisfitPictureContents()) {
    OImg picture;
    // The picture starts out filled, so the nulls and zeros expected below show that refused
    // content clears the old picture instead of keeping it.
    ASSERT_TRUE(picture.SetContent(LetterPicture()));
    MarkCell(picture, 0, 0);
    EXPECT_FALSE(picture.SetContent(content)) << name;
    EXPECT_EQ(picture.cells, nullptr) << name;
    EXPECT_EQ(picture.width, 0) << name;
    EXPECT_EQ(picture.height, 0) << name;
    EXPECT_EQ(picture.shownCount, 0) << name;
  }
}

}  // namespace
}  // namespace charveil

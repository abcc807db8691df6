// Photos through the convert command: formats known by their content, the
// EXIF orientation, reduced-size decoding, pictures of the whole screen, and
// the refusals the show relies on (status 1, one line naming the photo).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "art/picture.h"
#include "common/photo_decode.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#include "support/tool_fixtures.h"
#include "tools/photo_fixtures.h"

namespace charveil::testing {
namespace {

// The tiny font's 4 x 4 cells cover the 1024 x 768 screen with 256 x 192.
constexpr std::int32_t kScreenColumns = 256;
constexpr std::int32_t kScreenRows = 192;

enum class Hue { Black, Red, Green, Blue, White };

Hue HueOf(const ArtCell& cell) {
  const std::int32_t r = cell.red, g = cell.green, b = cell.blue;
  if (cell.glyph == ' ' || std::max({r, g, b}) < 60) return Hue::Black;
  if (std::min({r, g, b}) > 150) return Hue::White;
  if (r > 2 * std::max(g, b)) return Hue::Red;
  if (g > 2 * std::max(r, b)) return Hue::Green;
  if (b > 2 * std::max(r, g)) return Hue::Blue;
  return Hue::White;
}

class PhotoConvert : public TinyFontTest {
 protected:
  // Converts with the per-pixel method, whose colours follow the image's.
  ToolResult Convert(const std::string& photo, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"convert", photo,  "--font", dir_.File("f.fnt"), "--out", Out(),
                                     "--method", "pixel", "--quality", "100"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }
  std::string Out() const { return dir_.File("out.asc"); }

  // Status 1 and one line on stderr naming the photo and the reason; no picture.
  void ExpectRefused(const ToolResult& run, const std::string& photo, const std::string& reason) const {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("charveil-tool convert: " + photo + ": " + reason, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }

  // The hue of the picture's cell at (fx, fy) as fractions of its size.
  static Hue HueAt(const OImg& picture, double fx, double fy) {
    const auto column = static_cast<std::int32_t>(fx * picture.width);
    const auto row = static_cast<std::int32_t>(fy * picture.height);
    return HueOf(picture.cells[row * picture.width + column]);
  }

  // Upright, 48 x 96: red over green in the top half's two sides, blue
  // below. Every quarter turn and flip of it looks different.
  static RgbaImage PortraitLayout() {
    RgbaImage image = SolidImage(48, 96, 0, 0, 200);
    FillRect(image, 0, 0, 24, 48, 200, 0, 0);
    FillRect(image, 24, 0, 24, 48, 0, 200, 0);
    return image;
  }
};

TEST_F(PhotoConvert, TurnsSidewaysPhotosUpright) {
  for (const ExifOrientation orientation : {ExifOrientation::Upright, ExifOrientation::UpsideDown,
                                            ExifOrientation::TurnClockwise, ExifOrientation::TurnAnticlockwise}) {
    SCOPED_TRACE(static_cast<int>(orientation));
    const RgbaImage stored = StoredAs(PortraitLayout(), orientation);
    WriteFile(dir_.File("photo.jpg"), JpegWithOrientation(stored, orientation));
    const ToolResult run = Convert(dir_.File("photo.jpg"));
    ASSERT_EQ(run.status, 0) << run.err;
    // Portrait, 1 : 2, fills the screen's height.
    EXPECT_EQ(run.out, "columns=96 rows=192\n");
    OImg picture;
    ASSERT_TRUE(picture.LoadPicture(Out()));
    EXPECT_EQ(HueAt(picture, 0.25, 0.25), Hue::Red);
    EXPECT_EQ(HueAt(picture, 0.75, 0.25), Hue::Green);
    EXPECT_EQ(HueAt(picture, 0.25, 0.75), Hue::Blue);
    EXPECT_EQ(HueAt(picture, 0.75, 0.75), Hue::Blue);
  }
}

TEST_F(PhotoConvert, FillScreenCentresThePhotoInBlankCells) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    // The photo's cells in the screen grid: first and past-the-end.
    std::int32_t left, right, top, bottom;
  };
  const std::vector<Case> cases = {
      {"landscape 2:1", 200, 100, 0, 256, 32, 160},   // 256 x 128 cells
      {"portrait 1:2", 100, 200, 80, 176, 0, 192},    // 96 x 192 cells
      {"the screen's shape", 400, 300, 0, 256, 0, 192},
      {"a panorama", 1000, 100, 0, 256, 83, 109},     // 256 x 26 cells: the odd margin below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(tools::WritePng(dir_.File("photo.png"), SolidImage(c.width, c.height, 200, 0, 0), &error)) << error;
    const ToolResult run = Convert(dir_.File("photo.png"), {"--fill-screen"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "columns=256 rows=192\n");
    OImg picture;
    ASSERT_TRUE(picture.LoadPicture(Out()));
    ASSERT_EQ(picture.width, kScreenColumns);
    ASSERT_EQ(picture.height, kScreenRows);
    std::int32_t wrong = 0;
    for (std::int32_t row = 0; row < kScreenRows; ++row) {
      for (std::int32_t column = 0; column < kScreenColumns; ++column) {
        const bool inside = column >= c.left && column < c.right && row >= c.top && row < c.bottom;
        const ArtCell& cell = picture.cells[row * kScreenColumns + column];
        const bool blank = cell.glyph == ' ' && cell.red < 8 && cell.green < 8 && cell.blue < 8;
        if (inside ? HueOf(cell) != Hue::Red : !blank) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // A grid of its own does not go with the whole screen.
  std::filesystem::remove(Out());
  const ToolResult both = Convert(dir_.File("photo.png"), {"--fill-screen", "--columns", "10"});
  EXPECT_NE(both.status, 0);
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

TEST_F(PhotoConvert, OpensPhotosByContentWhateverTheirName) {
  RgbaImage image = SolidImage(64, 48, 0, 0, 200);
  FillRect(image, 0, 0, 32, 48, 200, 0, 0);
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("png"), image, &error)) << error;
  WriteFile(dir_.File("photo.bmp"), Bmp(image));
  WriteFile(dir_.File("bmp-named.jpg"), Bmp(image));
  WriteFile(dir_.File("jpeg-named.png"), JpegWithOrientation(image, ExifOrientation::Upright));
  for (const char* name : {"png", "photo.bmp", "bmp-named.jpg", "jpeg-named.png"}) {
    SCOPED_TRACE(name);
    const ToolResult run = Convert(dir_.File(name));
    ASSERT_EQ(run.status, 0) << run.err;
    OImg picture;
    ASSERT_TRUE(picture.LoadPicture(Out()));
    EXPECT_EQ(picture.width, 256);
    EXPECT_EQ(picture.height, 192);
    EXPECT_EQ(HueAt(picture, 0.2, 0.1), Hue::Red);
    EXPECT_EQ(HueAt(picture, 0.8, 0.9), Hue::Blue);
  }
}

TEST_F(PhotoConvert, RefusesPhotosBelowTheMinimumSize) {
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("photo.png"), SolidImage(300, 200, 90, 90, 90), &error)) << error;
  EXPECT_EQ(Convert(dir_.File("photo.png"), {"--min-size", "200"}).status, 0);
  std::filesystem::remove(Out());
  ExpectRefused(Convert(dir_.File("photo.png"), {"--min-size", "201"}), dir_.File("photo.png"),
                "smaller than 201 pixels on a side (300 x 200 pixels)");

  // Refused from the header: a JPEG cut off after it says it is too small,
  // not that it is truncated.
  std::vector<std::uint8_t> jpeg = JpegWithOrientation(SolidImage(150, 120, 0, 90, 0), ExifOrientation::Upright);
  jpeg.resize(jpeg.size() * 2 / 3);
  WriteFile(dir_.File("cut.jpg"), jpeg);
  ExpectRefused(Convert(dir_.File("cut.jpg"), {"--min-size", "200"}), dir_.File("cut.jpg"),
                "smaller than 200 pixels on a side (150 x 120 pixels)");
}

TEST_F(PhotoConvert, RefusesWhatIsNoWholePhotoNamingIt) {
  RgbaImage image = SolidImage(120, 90, 0, 0, 0);
  for (std::int32_t i = 0; i < 12; ++i) FillRect(image, 10 * i, 0, 5, 90, 20 * i, 255 - 20 * i, 100);
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("whole.png"), image, &error)) << error;
  const std::vector<std::uint8_t> png = ReadFile(dir_.File("whole.png"));
  const std::vector<std::uint8_t> jpeg = JpegWithOrientation(image, ExifOrientation::Upright);
  const std::vector<std::uint8_t> bmp = Bmp(image);
  auto cut = [](const std::vector<std::uint8_t>& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
  };
  std::vector<std::uint8_t> garbage(4000);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
  const std::string xpm = "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"truncated.jpg", cut(jpeg), "truncated"},
      {"truncated.png", cut(png), "truncated"},
      {"truncated.bmp", cut(bmp), "truncated"},
      {"garbage.jpg", garbage, "not a decodable image"},
      {"empty.jpg", {}, "the file is empty"},
      {"text.png", {'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'}, "not a decodable image"},
      {"drawing.xpm", std::vector<std::uint8_t>(xpm.begin(), xpm.end()), "not a photo (a xpm image)"},
      // 65000 x 65000 decodes at 1/8 as 8125 x 8125: 63 M pixels.
      {"huge.jpg", WithJpegFrameSize(jpeg, 65000, 65000), "over the size limit (65000 x 65000 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.File(c.name), c.bytes);
    const ToolResult run = Convert(dir_.File(c.name));
    ExpectRefused(run, dir_.File(c.name), c.reason);
  }
  // A FIFO is never opened: its reader would wait for a writer.
  ASSERT_EQ(mkfifo(dir_.File("fifo.jpg").c_str(), 0600), 0);
  ExpectRefused(Convert(dir_.File("fifo.jpg")), dir_.File("fifo.jpg"), "not a regular file");
}

TEST(PhotoDecode, DecodesJpegsNoLargerThanTheFitNeeds) {
  TempDir dir;
  // 4096 x 2048 fitted into 1024 x 768 needs 1024 x 512: a quarter-size
  // decode holds it exactly; a photo turned sideways needs the same decode.
  RgbaImage image = SolidImage(4096, 2048, 0, 0, 200);
  FillRect(image, 0, 0, 2048, 2048, 200, 0, 0);
  struct Case {
    ExifOrientation orientation;
    tools::PhotoRequest request;
    std::int32_t width, height;
  };
  const std::vector<Case> cases = {
      {ExifOrientation::Upright, {1024, 768, 0, {}}, 1024, 512},
      {ExifOrientation::TurnClockwise, {1024, 768, 0, {}}, 1024, 512},
      {ExifOrientation::Upright, {1025, 768, 0, {}}, 2048, 1024},  // a pixel more takes the half size
      {ExifOrientation::Upright, {0, 0, 0, {}}, 4096, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request.fitWidth) + " orientation " + std::to_string(static_cast<int>(c.orientation)));
    WriteFile(dir.File("photo.jpg"), JpegWithOrientation(StoredAs(image, c.orientation), c.orientation));
    RgbaImage decoded;
    std::string error;
    ASSERT_TRUE(tools::DecodePhoto(dir.File("photo.jpg"), c.request, &decoded, &error)) << error;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_FALSE(decoded.hasAlpha);
  }
}

TEST(PhotoDecode, ScaleNeededHoldsTheFitInEitherOrientation) {
  struct Case {
    std::int32_t width, height;
    tools::PhotoRequest request;
    double scale;
  };
  const std::vector<Case> cases = {
      {6000, 4000, {1024, 768, 0, {}}, 1024.0 / 6000},  // as stored it needs more than turned
      {4000, 6000, {1024, 768, 0, {}}, 1024.0 / 6000},  // turned upright it fills the width
      {500, 400, {1024, 768, 0, {}}, 1.0},              // never enlarged
      {6000, 4000, {0, 0, 0, {}}, 1.0},                 // no fit: full size
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(tools::PhotoScaleNeeded(c.width, c.height, c.request), c.scale)
        << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace charveil::testing

// charveil-tool on hostile images: what is wrong is said (a CMYK JPEG, a size over the limit, a truncated
// stream), with the file's name, by every command that reads images, and oversized images are refused
// from their header, before anything is decoded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/image.h"
#include "common/jpeg_encode.h"
#include "support/run_tool.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// Encodes a 64 x 64 image, in RGB unless asked otherwise; CMYK takes four bytes per pixel instead
// of three, and the buffer has to match what the encoder reads.
std::vector<std::uint8_t> SmallJpeg(tools::JpegColor color = tools::JpegColor::Rgb) {
  const int channels = color == tools::JpegColor::Cmyk ? 4 : 3;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(64 * 64 * channels));
  // The cast wraps modulo 256, so byte 37 (259) is stored as 3. The image gets changing values
  // instead of one flat colour.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  tools::JpegOptions options;
  options.color = color;
  return tools::EncodeJpeg(pixels.data(), 64, 64, options);
}

// A JPEG whose frame header claims width x height.
std::vector<std::uint8_t> JpegClaiming(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> jpeg = SmallJpeg();
  // The bound keeps i + 8, the last byte written below, inside the file.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length(2) precision(1) height(2) width(2)
      // JPEG stores these sizes high byte first: 65000 is 0xFDE8, written as 0xFD, 0xE8. The
      // compressed data still describes 64 x 64 pixels; only the claim changes.
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// Appends one PNG chunk: length, four-letter type, data, checksum, with the numbers in big-endian
// order.
void AppendChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  const auto big = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // The length counts the data alone, without the type or the checksum.
  big(static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the checksum covers the type and the data but not
  // the length.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  big(static_cast<std::uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
}

// A PNG of a few dozen bytes whose header says 16384 x 16384 (its pixel data holds only a first row).
std::vector<std::uint8_t> HugePng() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Width and height are four bytes each, and 0x4000 is 16384. The 8 and 2 mean 8 bits per channel
  // and RGB, hence three bytes per pixel below.
  AppendChunk(png, "IHDR", {0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 2, 0, 0, 0});
  // One filter byte comes before the pixels of a PNG row, giving 1 + 49152 bytes. They are all
  // zero, so they pack into very little.
  std::vector<std::uint8_t> row(1 + 16384 * 3, 0);
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(row.size())));
  // compress takes the buffer's capacity through this variable and leaves the packed size in it,
  // which the resize then trims to.
  uLongf packedSize = static_cast<uLongf>(packed.size());
  compress(packed.data(), &packedSize, row.data(), static_cast<uLong>(row.size()));
  packed.resize(packedSize);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  return png;
}

// Writes one good JPEG and several bad images, and prepares the clip and picture that the commands
// need besides the image under test.
class HostileImages : public TinyFontTest {
 protected:
  void SetUp() override {
    // Runs first, because the convert call below needs the font file f.fnt, which this class does
    // not write.
    TinyFontTest::SetUp();
    const std::vector<std::uint8_t> good = SmallJpeg();
    WriteFile(dir_.File("good.jpg"), good);
    WriteFile(dir_.File("cmyk.jpg"), SmallJpeg(tools::JpegColor::Cmyk));
    WriteFile(dir_.File("huge.jpg"), JpegClaiming(65000, 65000));
    WriteFile(dir_.File("huge.png"), HugePng());
    // The first half of a valid file: it starts as a proper JPEG but stops before the end marker.
    WriteFile(dir_.File("cut.jpg"), std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
    // Made from the good image, so later failures can only come from the bad one. If either
    // command fails here, the test body is not run.
    ASSERT_EQ(RunTool({"make-clip", dir_.File("good.jpg"), "--out", dir_.File("c.clp")}).status, 0);
    ASSERT_EQ(RunTool({"convert", dir_.File("good.jpg"), "--font", dir_.File("f.fnt"), "--out",
                       dir_.File("p.asc")}).status, 0);
  }

  // The command line of each command that reads an image, for `image`.
  std::vector<std::vector<std::string>> Commands(const std::string& image) {
    // The order matters: tests below pick render as [0] and make-clip as [1].
    return {
        {"render", "--font", dir_.File("f.fnt"), "--picture", dir_.File("p.asc"), "--effect", "0", "--ticks", "1",
         "--background", image, "--out", dir_.File("out.png")},
        {"make-clip", image, "--out", dir_.File("out.clp")},
        {"composite", "--target", image, "--clip", dir_.File("c.clp"), "--frame", "0", "--x", "0", "--y", "0",
         "--out", dir_.File("out.png")},
    };
  }
};

TEST_F(HostileImages, EachCommandSaysWhatIsWrongWithTheFile) {
  struct Case {
    const char* file;
    std::string reason;
  };
  // The reasons stop at "over the limit" without naming it, so one text fits all the commands,
  // whatever limit they apply.
  const Case cases[] = {
      {"cmyk.jpg", "a CMYK JPEG, which is not supported"},
      {"huge.jpg", "the image is 65000x65000, over the limit"},
      {"huge.png", "the image is 16384x16384, over the limit"},
      {"cut.jpg", "the JPEG stream is truncated"},
  };
  for (const Case& c : cases) {
    for (const auto& command : Commands(dir_.File(c.file))) {
      SCOPED_TRACE(command[0] + " " + c.file);
      const ToolResult run = RunTool(command);
      EXPECT_EQ(run.status, 1);
      // Path, colon and reason are searched as one string, so the message must tie the reason to
      // this file.
      EXPECT_NE(run.err.find(dir_.File(c.file) + ": " + c.reason), std::string::npos) << run.err;
    }
  }
}

TEST_F(HostileImages, LibraryWarningsNameTheFile) {
  // The text looked for is the JPEG library's own warning; the tool has to put the file's name in
  // front of it.
  const ToolResult run = RunTool(Commands(dir_.File("cut.jpg"))[1]);
  EXPECT_NE(run.err.find(dir_.File("cut.jpg") + ": Premature end of JPEG file"), std::string::npos) << run.err;
}

TEST_F(HostileImages, RenderRefusesALargeBackgroundBeforeDecodingIt) {
  std::string error;
  // A valid PNG just one column too wide for the screen, so its size is the only ground for
  // refusing it.
  ASSERT_TRUE(tools::WritePng(dir_.File("big.png"), SolidImage(1025, 768, 1, 2, 3), &error)) << error;
  const ToolResult run = RunTool(Commands(dir_.File("big.png"))[0]);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the image is 1025x768, over the limit of 1024x768"), std::string::npos) << run.err;
}

// convert is not among Commands, so it has its own test. The name and "truncated" are searched
// separately, which leaves the wording between them open.
TEST_F(HostileImages, ConvertRefusesATruncatedJpeg) {
  const ToolResult run =
      RunTool({"convert", dir_.File("cut.jpg"), "--font", dir_.File("f.fnt"), "--out", dir_.File("out.asc")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(dir_.File("cut.jpg")), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("truncated"), std::string::npos) << run.err;
}

TEST(ToolVersion, PrintsTheVersion) {
  const ToolResult run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  // rfind from position 0 can match only at the start, so the output must begin with the tool's
  // name; the number after it is left open.
  EXPECT_EQ(run.out.rfind("charveil-tool ", 0), 0u) << run.out;
}

}  // namespace
}  // namespace charveil::testing

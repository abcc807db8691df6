// Photo formats known before any decoder sees the file: the magic bytes, the
// sizes in WebP and HEIF headers, and through the convert command a real
// HEIC photo, and the files refused before decoding with little memory.
#include "common/photo_decode_format.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/photo_jobs.h"
#include "common/image.h"
#include "support/fixtures.h"
#include "support/run_tool.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// A bare literal becomes a view that ends at its first NUL. Bytes from there on are kept only when
// the caller gives the length, as in `std::string_view("II*\0", 4)`.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Box sizes and HEIF dimensions are big-endian: 12000 is written as 00 00 2E E0.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// An ISO base media box of `type` around `body`.
std::vector<std::uint8_t> Box(std::string_view type, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> box;
  // A box's size counts its own header, four bytes of size and four of type, so a 12-byte body
  // makes a box of 20.
  PutBig32(box, static_cast<std::uint32_t>(8 + body.size()));
  box.insert(box.end(), type.begin(), type.end());
  box.insert(box.end(), body.begin(), body.end());
  return box;
}

// The box is 20 bytes long: size, type, version and flags, width, height. The width therefore
// starts 8 bytes after the start of the type, an offset the oversized HEIC test relies on.
std::vector<std::uint8_t> Ispe(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> body(4, 0);  // version and flags
  PutBig32(body, width);
  PutBig32(body, height);
  return Box("ispe", body);
}

// The start of a HEIF file: its brands, then meta > iprp > ipco > the properties.
std::vector<std::uint8_t> HeifHeader(std::string_view brand, const std::vector<std::vector<std::uint8_t>>& properties) {
  std::vector<std::uint8_t> ipco;
  for (const auto& property : properties) ipco.insert(ipco.end(), property.begin(), property.end());
  // Like ispe, meta carries four bytes of version and flags before its contents; iprp and ipco
  // hold their child boxes directly.
  std::vector<std::uint8_t> meta(4, 0);
  // With a box standing before iprp, a reader has to step over it by its size to reach the
  // properties.
  const std::vector<std::uint8_t> handler = Box("hdlr", std::vector<std::uint8_t>(24, 0));
  meta.insert(meta.end(), handler.begin(), handler.end());
  const std::vector<std::uint8_t> iprp = Box("iprp", Box("ipco", ipco));
  meta.insert(meta.end(), iprp.begin(), iprp.end());
  // The brand is followed by a four-byte minor version and then the compatible brands. The zeros
  // are built with `std::string(4, '\0')` because a literal would be cut at the first of them.
  std::vector<std::uint8_t> file = Box("ftyp", Bytes(std::string(brand) + std::string(4, '\0') + "mif1" +
                                                     std::string(brand)));
  const std::vector<std::uint8_t> metaBox = Box("meta", meta);
  // The meta box goes last, so the file ends with the last property given. The tests that cut or
  // damage the ispe box count back from the end.
  file.insert(file.end(), metaBox.begin(), metaBox.end());
  return file;
}

// RIFF WEBP with one chunk of `type` holding `payload`.
std::vector<std::uint8_t> Webp(std::string_view type, std::vector<std::uint8_t> payload) {
  // Padding short payloads to 10 bytes gives every file at least 30, so the cases with a wrong
  // signature or chunk type are not refused merely for being short.
  payload.resize(std::max<std::size_t>(payload.size(), 10), 0);
  std::vector<std::uint8_t> file = Bytes("RIFF");
  // The RIFF size counts what comes after it: "WEBP", the chunk's type and size, and the payload.
  // For a 10-byte payload that is 22.
  PutI32(file, static_cast<std::int32_t>(12 + payload.size()));
  const std::string header = std::string("WEBP") + std::string(type);
  file.insert(file.end(), header.begin(), header.end());
  PutI32(file, static_cast<std::int32_t>(payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

std::vector<std::uint8_t> Vp8(std::uint16_t width, std::uint16_t height) {
  // Three bytes of frame tag come first, then the VP8 start code. Each side follows in 16 bits, of
  // which the low 14 are the size and the top two a scale.
  std::vector<std::uint8_t> payload = {0, 0, 0, 0x9D, 0x01, 0x2A};
  PutI16(payload, static_cast<std::int16_t>(width));
  PutI16(payload, static_cast<std::int16_t>(height));
  return Webp("VP8 ", payload);
}

// Both sides are stored less one in 14 bits each, the height above the width, so 16384 is the
// largest side and is stored as 0x3FFF. Neither side may be 0 here, as the subtraction would wrap.
std::vector<std::uint8_t> Vp8l(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> payload = {0x2F};
  PutI32(payload, static_cast<std::int32_t>((width - 1) | (height - 1) << 14));
  return Webp("VP8L", payload);
}

// Four bytes of flags and reserved space come before the sides, which are stored less one in 24
// bits, lowest byte first: 30000 becomes 2F 75 00. A side of 1 << 24 is the largest that fits.
std::vector<std::uint8_t> Vp8x(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> payload(4, 0);
  for (const std::uint32_t side : {width - 1, height - 1}) {
    for (int shift = 0; shift < 24; shift += 8) payload.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  return Webp("VP8X", payload);
}

TEST(PhotoFormat, KnownByItsFirstBytesWhateverItsName) {
  struct Case {
    std::vector<std::uint8_t> start;
    const char* format;  // nullptr: unknown
    bool photo;
  };
  // Both HEIF files also list the brand "mif1", so avif must not be reported as heif because of
  // it. XPM, ICO and SVG are recognised but marked as no photo, which lets a refusal name the
  // format.
  const std::vector<Case> cases = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, "jpeg", true},
      {Bytes("\x89PNG\r\n\x1A\n"), "png", true},
      {Bytes("GIF89a"), "gif", true},
      {Bytes(std::string_view("II*\0", 4)), "tiff", true},
      {Bytes(std::string_view("MM\0*", 4)), "tiff", true},
      {Bytes("BM"), "bmp", true},
      {Vp8(10, 10), "webp", true},
      {HeifHeader("heic", {}), "heif", true},
      {HeifHeader("avif", {}), "avif", true},
      {Bytes("/* XPM */\nstatic"), "xpm", false},
      {Bytes(std::string_view("\0\0\1\0\1\0", 6)), "ico", false},
      {Bytes("<svg xmlns"), "svg", false},
      {Bytes("RIFF\4\0\0\0WAVE"), nullptr, false},
      {Bytes("WEBP at the start"), nullptr, false},
      {Box("ftyp", Bytes("isom\0\0\0\0mp41")), nullptr, false},  // a video
      {Bytes("\xFF\xD8"), nullptr, false},                        // cut inside the magic
      {{}, nullptr, false},
  };
  for (const Case& c : cases) {
    // For the empty case the pointer may be null and the size is 0, so the sniffer has to go by
    // the size before it reads.
    const tools::PhotoFormat* format = tools::SniffPhotoFormat(c.start.data(), c.start.size());
    if (c.format == nullptr) {
      EXPECT_EQ(format, nullptr) << (format != nullptr ? format->name : "");
      continue;
    }
    ASSERT_NE(format, nullptr) << c.format;
    EXPECT_EQ(format->name, c.format);
    EXPECT_EQ(format->photo, c.photo) << c.format;
  }
}

TEST(PhotoFormat, TheHeaderGivesWebpAndHeifSizesOrNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    bool found;
    // The sides are 64-bit because HEIF can state up to 0xFFFFFFFF, which a signed 32-bit integer
    // cannot hold.
    std::int64_t width;
    std::int64_t height;
  };
  std::vector<std::uint8_t> cutHeif = HeifHeader("heic", {Ispe(640, 480)});
  // This removes the last three bytes of the height while every box still states its full size.
  cutHeif.resize(cutHeif.size() - 3);
  std::vector<std::uint8_t> cutWebp = Vp8x(5, 5);
  // A VP8X file is 30 bytes long. At 26, the 20 bytes of headers and the flags are whole, but only
  // two of the width's three bytes are left.
  cutWebp.resize(26);
  // The ispe box is the last 20 bytes of the file, so the byte changed below is the highest of its
  // size: 0x00000014 becomes 0x7F000014.
  std::vector<std::uint8_t> lyingBox = HeifHeader("heic", {Ispe(640, 480)});
  lyingBox[lyingBox.size() - 20] = 0x7F;  // the ispe box claims more than its container holds
  // In the tiles case the largest size stands between two smaller ones, so taking the first or the
  // last ispe would fail. The largest sides multiply to nearly 2^64, more than a signed 64-bit
  // area could hold.
  const std::vector<Case> cases = {
      {"vp8", Vp8(16383, 200), true, 16383, 200},
      {"vp8 scale bits", Vp8(0xC000 | 300, 0x4000 | 200), true, 300, 200},
      {"vp8 without start code", Webp("VP8 ", {0, 0, 0, 1, 2, 3, 10, 0, 10, 0}), false, 0, 0},
      {"vp8l", Vp8l(16384, 1), true, 16384, 1},
      {"vp8l without signature", Webp("VP8L", {0x2E, 0, 0, 0, 0}), false, 0, 0},
      {"vp8x", Vp8x(1 << 24, 30000), true, 1 << 24, 30000},
      {"unknown chunk", Webp("ALPH", {}), false, 0, 0},
      {"cut webp", cutWebp, false, 0, 0},
      {"heif", HeifHeader("heic", {Ispe(640, 480)}), true, 640, 480},
      {"heif tiles and thumbnail", HeifHeader("heic", {Ispe(512, 512), Ispe(12000, 12000), Ispe(240, 240)}), true,
       12000, 12000},
      {"heif largest sides", HeifHeader("heic", {Ispe(0xFFFFFFFF, 0xFFFFFFFE), Ispe(0xFFFFFFFF, 0xFFFFFFFF)}), true,
       0xFFFFFFFF, 0xFFFFFFFF},
      {"heif without ispe", HeifHeader("heic", {Box("colr", Bytes("nclx"))}), false, 0, 0},
      {"heif ispe too short", HeifHeader("heic", {Box("ispe", {0, 0, 0, 0, 1})}), false, 0, 0},
      {"cut heif", cutHeif, false, 0, 0},
      {"box longer than its container", lyingBox, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const tools::PhotoFormat* format = tools::SniffPhotoFormat(c.file.data(), c.file.size());
    ASSERT_NE(format, nullptr);
    // Only formats whose size is read straight from the header belong in this table; a case of
    // another format stops here.
    ASSERT_TRUE(tools::SizeInOwnHeader(*format));
    std::int64_t width = 0;
    std::int64_t height = 0;
    EXPECT_EQ(tools::ReadHeaderSize(*format, c.file.data(), c.file.size(), &width, &height), c.found);
    if (c.found) {
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    }
  }
}

// Runs charveil-tool with `args` and its peak memory measured, in KiB.
struct MeasuredRun {
  int status = -1;
  std::string err;
  // Stays 0 when nothing was measured, which is why a test with an upper limit must also check
  // that it is above 0.
  long peakKiB = 0;
};

// time writes the peak resident size to a file of its own, so standard error holds only what the
// tool said, and it passes the tool's exit status on.
MeasuredRun RunMeasured(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "/usr/bin/time -f %M -o '" + dir.File("peak") + "' '" CHARVEIL_TOOL_PATH "'";
  // The shell sees each argument in single quotes, so control characters and spaces pass
  // unchanged, but an argument must not contain a single quote itself.
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>'" + dir.File("err") + "' >/dev/null </dev/null";
  const int raw = std::system(command.c_str());
  MeasuredRun run;
  // `std::system` returns a wait status, not an exit code. A command that could not be run or was
  // ended by a signal is reported as -1.
  run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const std::vector<std::uint8_t> err = ReadFile(dir.File("err"));
  run.err.assign(err.begin(), err.end());
  // After a failure the line "Command exited with non-zero status 1" comes first.
  std::ifstream peak(dir.File("peak"));
  // Each line overwrites the one before, so the last one, the figure, is what remains.
  for (std::string line; std::getline(peak, line);) run.peakKiB = std::atol(line.c_str());
  return run;
}

class PhotoFormatConvert : public TinyFontTest {
 protected:
  MeasuredRun Convert(const std::string& photo) {
    return RunMeasured(dir_, {"convert", photo, "--font", dir_.File("f.fnt"), "--out", dir_.File("out.asc"),
                              "--fill-screen"});
  }

  // A real HEIC photo made by heif-enc from a PNG of ours; empty without it.
  std::vector<std::uint8_t> Heic() {
    std::string error;
    if (!tools::WritePng(dir_.File("photo.png"), SolidImage(256, 192, 200, 30, 30), &error)) return {};
    const std::string command = "heif-enc -q 50 -o '" + dir_.File("photo.heic") + "' '" + dir_.File("photo.png") +
                                "' >/dev/null 2>&1";
    // A missing heif-enc makes the shell return a non-zero status, so it ends in the same empty
    // result as a failed encoding.
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(dir_.File("photo.heic"));
  }
};

TEST_F(PhotoFormatConvert, ARealHeicPhotoConverts) {
  const std::vector<std::uint8_t> heic = Heic();
  if (heic.empty()) GTEST_SKIP() << "heif-enc (libheif-examples) is not installed: scripts/install-deps.sh";
  // Heic() leaves its file in the test's directory, and that file is converted here; the returned
  // bytes only tell whether there is one.
  const MeasuredRun run = Convert(dir_.File("photo.heic"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out.asc")));
}

// Each refused from its first bytes or its header, before its loader decodes
// a pixel: the converter stays small.
TEST_F(PhotoFormatConvert, OversizedAndNonPhotoFilesAreRefusedBeforeDecoding) {
  // This is 64 MiB, less than the 81 MB drawing below, so a converter that held that file whole in
  // memory would already exceed it.
  constexpr long kPeakKiB = 64 << 10;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // A 9000 x 9000 drawing of one colour, 81 MB.
  std::string xpm = "/* XPM */\nstatic char *x[] = {\n\"9000 9000 1 1\",\n\"a c #ff0000\",\n";
  // Two quotes, a comma and a newline make each row 9004 bytes, the extra four that the file's
  // size is built from.
  const std::string row = "\"" + std::string(9000, 'a') + "\",\n";
  xpm.reserve(xpm.size() + row.size() * 9000 + 4);
  for (int y = 0; y < 9000; ++y) xpm += row;
  xpm += "};\n";
  std::vector<Case> cases = {
      {"drawing.xpm", Bytes(xpm), "not a photo (a xpm image)"},
      {"wide.webp", Vp8x(30000, 30000), "over the size limit (30000 x 30000 pixels"},
      {"lossless.webp", Vp8l(16384, 16384), "over the size limit (16384 x 16384 pixels"},
      {"headless.webp", Webp("ALPH", {}), "not a decodable image (no size in its webp header)"},
  };
  std::vector<std::uint8_t> heic = Heic();
  if (heic.empty()) {
    std::cout << "heif-enc (libheif-examples) is not installed: the oversized HEIC is left out\n";
  } else {
    // The real photo's own header made to claim 12000 x 12000.
    const std::vector<std::uint8_t> ispe = Bytes("ispe");
    // The search stops at the type of the first ispe box, not at the start of the box. Eight bytes
    // further, past the type and the version and flags, lie the width and height that are
    // overwritten.
    auto at = std::search(heic.begin(), heic.end(), ispe.begin(), ispe.end());
    ASSERT_NE(at, heic.end());
    std::vector<std::uint8_t> size;
    PutBig32(size, 12000);
    PutBig32(size, 12000);
    std::copy(size.begin(), size.end(), at + 8);
    cases.push_back({"huge.heic", heic, "over the size limit (12000 x 12000 pixels"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.File(c.name), c.bytes);
    const MeasuredRun run = Convert(dir_.File(c.name));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(dir_.File(c.name) + ": " + c.reason), std::string::npos) << run.err;
    // A missing measurement reads as 0 and would pass the upper limit unnoticed.
    EXPECT_GT(run.peakKiB, 0);
    EXPECT_LT(run.peakKiB, kPeakKiB);
  }
}

// An interlaced PNG of 6000 x 7000 (within the size limits): its rows are
// whole only after the last pass, so it is held whole, 160 MiB of RGBA.
void WriteInterlacedPng(const std::string& path) {
  constexpr png_uint_32 kWidth = 6000, kHeight = 7000;
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(kWidth * 4, 120);
  // Adam7 takes seven passes, and libpng expects every row at full width in each of them, picking
  // out the pixels that belong to the pass. The same row serves for all.
  for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
    for (png_uint_32 y = 0; y < kHeight; ++y) png_write_row(png, row.data());
  }
  // The file must stay open until the end of the PNG is written, as libpng writes through it.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A photo within the size limits whose decode needs more memory than the
// process may have ends with the status the show counts as a limit.
TEST_F(PhotoFormatConvert, APhotoThatNeedsMoreMemoryThanTheLimitEndsAsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an AddressSanitizer build cannot run within a small address space";
#endif
  WriteInterlacedPng(dir_.File("big.png"));
  // Both limits lie below the 160 MiB that the image takes as RGBA, so it cannot be held whole
  // under either.
  for (const int mib : {100, 150}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    // `ulimit -v` counts in KiB, so 100 MiB is passed as 102400. With `exec` the tool replaces the
    // shell and the status is its own: a tool killed by a signal shows up as not having exited and
    // fails the assertion below.
    const std::string command = "ulimit -v " + std::to_string(mib << 10) + "; exec '" CHARVEIL_TOOL_PATH
                                "' convert '" + dir_.File("big.png") + "' --font '" + dir_.File("f.fnt") +
                                "' --out '" + dir_.File("out.asc") + "' --fill-screen --threads 1 2>'" +
                                dir_.File("err") + "' >/dev/null";
    const int raw = std::system(command.c_str());
    const std::vector<std::uint8_t> err = ReadFile(dir_.File("err"));
    const std::string said(err.begin(), err.end());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw)) << said;
    EXPECT_EQ(WEXITSTATUS(raw), kConverterOutOfMemory) << said;
    EXPECT_NE(said.find("out of memory"), std::string::npos) << said;
  }
  // The same file converts without the limit, which shows that the failures above came from the
  // memory and not from the PNG.
  EXPECT_EQ(RunMeasured(dir_, {"convert", dir_.File("big.png"), "--font", dir_.File("f.fnt"), "--out",
                               dir_.File("out.asc"), "--fill-screen"}).status, 0)
      << "it converts with the room the show gives";
}

TEST_F(PhotoFormatConvert, AFileNameIsPrintedWithItsControlCharactersEscaped) {
  // The name holds terminal sequences, one that sets the window title and one that switches to red
  // text. Printed raw they would act on the terminal.
  const std::string photo = dir_.File("x\x1B]2;title\x07\x1B[31mred.jpg");
  WriteFile(photo, Bytes("not a photo"));
  const MeasuredRun run = Convert(photo);
  EXPECT_EQ(run.status, 1);
  // The doubled backslashes stand for the printed text: a backslash, an x and two upper-case hex
  // digits for each control character.
  EXPECT_NE(run.err.find(dir_.File("x\\x1B]2;title\\x07\\x1B[31mred.jpg") + ": not a decodable image"),
            std::string::npos)
      << run.err;
  // The check covers the whole output, so an escape byte printed anywhere else in it fails too.
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
}

}  // namespace
}  // namespace charveil::testing

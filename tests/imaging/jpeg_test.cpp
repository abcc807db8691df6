/*
 * Exercises JPEG decoding at three depths: the libjpeg source callbacks called by hand, the
 * decoding sequence that reports to a sink of callbacks, and the surface method that stores the
 * decoded pixels. Streams are encoded in memory from synthetic pixels, then cut, damaged or given
 * another frame size to reach the limits and failure paths. The sequence reports the size first
 * and the rows afterwards, and the collecting callbacks share one record that depends on this
 * order. Surface results are checked against the sequence's rows where an exact answer is needed,
 * and against the source colours only within a small tolerance. Where libjpeg is expected to
 * complain, stderr is captured, either to check the message or to keep the test log quiet.
 */
#include <gtest/gtest.h>
#include <jerror.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/jpeg_encode.h"
#include "imaging/bitmap.h"
#include "imaging/jpeg_source.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using tools::EncodeJpeg;
using tools::JpegColor;
using tools::JpegOptions;
using testing::WithJpegFrameSize;

// The period of 251 does not divide the 4096-byte block size: the second block starts with 4096 %
// 251 = 80, not 0, so a block delivered twice or out of place fails a comparison. Values stop at
// 250, so the data never holds 0xFF, the byte that opens a JPEG marker.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// R, G, B rows top-down: a diagonal gradient with some texture, so the
// stream has real scan data to cut.
std::vector<std::uint8_t> Gradient(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> rgb;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // Up to 64 columns or rows the factor 4 stays within a byte (63 * 4 = 252), so red and green
      // are smooth ramps at the sizes used here. The product in blue supplies the texture.
      rgb.push_back(static_cast<std::uint8_t>(x * 4));
      rgb.push_back(static_cast<std::uint8_t>(y * 4));
      rgb.push_back(static_cast<std::uint8_t>((x * y) % 256));
    }
  }
  return rgb;
}

// The caller must pass as many bytes per pixel as the colour kind needs: three for Rgb, one for
// Grey, four for Cmyk. Quality 100 keeps the coding loss small enough for the tolerance of 2 used
// further down.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                                 JpegColor color = JpegColor::Rgb) {
  JpegOptions options;
  options.quality = 100;
  options.color = color;
  std::vector<std::uint8_t> stream = EncodeJpeg(pixels.data(), width, height, options);
  // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions that
  // return void.
  EXPECT_FALSE(stream.empty());
  return stream;
}

// A decompressor with the standard error manager, for driving the source
// routines directly (warnings only: no error is raised on these paths).
class SourceTest : public ::testing::Test {
 protected:
  SourceTest() {
    // The error manager has to be in place before the decompressor is created, since libjpeg
    // reports problems during creation through it. Creation clears the rest of the struct but
    // keeps this pointer.
    info_.err = jpeg_std_error(&errors_);
    jpeg_create_decompress(&info_);
  }
  ~SourceTest() override { jpeg_destroy_decompress(&info_); }

  // Valid only after a source has been attached, and only while the libjpeg source manager is the
  // first part of JpegSource, because the pointer is reinterpreted and not converted.
  JpegSource* source() { return reinterpret_cast<JpegSource*>(info_.src); }
  // A failed assertion leaves only this helper; the calling test goes on to its next statement.
  void Fill() { ASSERT_TRUE((*info_.src->fill_input_buffer)(&info_)); }

  jpeg_error_mgr errors_;
  jpeg_decompress_struct info_{};
};

TEST_F(SourceTest, MemoryBlockComesInBlocksThenAnEndMarker) {
  const std::vector<std::uint8_t> data = Pattern(10000);
  AttachMemorySource(&info_, data.data(), static_cast<std::int32_t>(data.size()));
  (*info_.src->init_source)(&info_);
  // The flag is set by init_source and must drop with the first delivered block. It separates an
  // input that is empty from the start from one that ends early.
  EXPECT_TRUE(source()->startOfFile);
  std::size_t delivered = 0;
  // 10000 bytes split into 4096 + 4096 + 1808, so the last block is short and its count must say
  // so.
  for (std::size_t expected : {4096u, 4096u, 1808u}) {
    Fill();
    ASSERT_EQ(info_.src->bytes_in_buffer, expected);
    EXPECT_EQ(info_.src->next_input_byte, source()->buffer);
    EXPECT_EQ(std::memcmp(info_.src->next_input_byte, data.data() + delivered, expected), 0);
    EXPECT_FALSE(source()->startOfFile);
    delivered += expected;
  }
  ::testing::internal::CaptureStderr();
  // Once the data is used up, each further fill hands out the two bytes FF D9, an end-of-image
  // marker, so a decoder that asks for more can finish. Two rounds show that this can be repeated.
  for (int extra = 0; extra < 2; ++extra) {
    Fill();
    ASSERT_EQ(info_.src->bytes_in_buffer, 2u);
    EXPECT_EQ(info_.src->next_input_byte[0], 0xFF);
    EXPECT_EQ(info_.src->next_input_byte[1], 0xD9);
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Premature end of JPEG file"), std::string::npos);
  EXPECT_EQ(errors_.msg_code, JWRN_JPEG_EOF);
  // libjpeg's standard manager counts each warning but prints only the first at the default trace
  // level, so the count is what proves that both fills warned.
  EXPECT_EQ(errors_.num_warnings, 2);
}

TEST_F(SourceTest, SkipRefillsAsOftenAsNeededAndIgnoresNonPositiveCounts) {
  struct Case {
    const char* name;
    bool fillFirst;
    long skip;
    // An index into the whole 10000-byte pattern as well: the block is delivered in pieces, but
    // the position counts from its first byte.
    std::int32_t position;  // of next_input_byte in the block; -1 = nothing delivered
    std::size_t left;       // bytes_in_buffer afterwards
  };
  // Worked through for 5000 from empty: the first 4096 bytes are used up, 904 are left to skip,
  // and the next block keeps 4096 - 904 = 3192. For 9000 after a fill, two whole blocks take 8192,
  // and the remaining 808 come off the last 1808, leaving 1000.
  const Case cases[] = {
      {"zero before any fill", false, 0, -1, 0},
      {"negative before any fill", false, -7, -1, 0},
      {"negative after a fill", true, -1, 0, 4096},
      {"within the buffer", true, 100, 100, 3996},
      {"exactly the buffer", true, 4096, 4096, 0},
      {"one refill from empty", false, 5000, 5000, 3192},
      {"two refills into the last block", true, 9000, 9000, 1000},
  };
  const std::vector<std::uint8_t> data = Pattern(10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Attaching again puts the source back to its start, so each case begins with an empty buffer
    // although all of them share one decompressor.
    AttachMemorySource(&info_, data.data(), static_cast<std::int32_t>(data.size()));
    (*info_.src->init_source)(&info_);
    if (c.fillFirst) Fill();
    (*info_.src->skip_input_data)(&info_, c.skip);
    EXPECT_EQ(info_.src->bytes_in_buffer, c.left);
    if (c.position < 0) {
      // A null pointer shows that a count of zero or less did not even trigger a first fill.
      EXPECT_EQ(info_.src->next_input_byte, nullptr);
    } else if (c.left > 0) {
      // Looked at only when bytes are left. After skipping exactly 4096 the pointer stands at the
      // end of the buffer, where there is nothing to read.
      EXPECT_EQ(info_.src->next_input_byte[0], data[static_cast<std::size_t>(c.position)]);
    }
  }
}

TEST_F(SourceTest, LaterAttachmentsReuseTheRecordAndClearIt) {
  const std::vector<std::uint8_t> data = Pattern(100);
  AttachMemorySource(&info_, data.data(), 100);
  (*info_.src->init_source)(&info_);
  Fill();
  // Both addresses are kept, to show that the second attachment allocates neither a new record nor
  // a new buffer.
  JpegSource* first = source();
  JOCTET* buffer = first->buffer;
  // stdin serves only as a FILE pointer that differs from null; nothing is read from it, as no
  // fill follows.
  AttachFileSource(&info_, stdin);
  EXPECT_EQ(source(), first);
  EXPECT_EQ(source()->buffer, buffer);
  EXPECT_EQ(source()->file, stdin);
  EXPECT_EQ(source()->memoryLength, 0);
  EXPECT_EQ(source()->memoryData, nullptr);
  EXPECT_EQ(source()->memoryPosition, 0);
  // The first block is still unread at this point. If the count or the pointer survived, the next
  // decode would start with bytes of the old source.
  EXPECT_EQ(info_.src->bytes_in_buffer, 0u);
  EXPECT_EQ(info_.src->next_input_byte, nullptr);
  EXPECT_EQ(info_.src->resync_to_restart, jpeg_resync_to_restart);
}

// Collects what a decoding sequence hands its caller.
struct Collected {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgb;
  std::vector<std::int32_t> lines;
};

// Has to run before the first line is collected, because the stored width tells CollectLine how
// many bytes a row has. Returning true lets the decoding go on.
bool CollectSize(void* context, std::int32_t width, std::int32_t height) {
  auto* out = static_cast<Collected*>(context);
  out->width = width;
  out->height = height;
  return true;
}

void CollectLine(void* context, const std::uint8_t* rgb, std::int32_t y) {
  auto* out = static_cast<Collected*>(context);
  // Appends a copy of the row, 3 * width bytes, so the result stays valid whatever becomes of the
  // row buffer after the call.
  out->rgb.insert(out->rgb.end(), rgb, rgb + 3 * out->width);
  out->lines.push_back(y);
}

TEST(JpegSequence, ReadsAFileFromItsCurrentPositionLikeMemory) {
  // 17 x 9 is no multiple of the 8-pixel JPEG block on either axis, so the padding of the last
  // blocks must be cut off correctly.
  const std::vector<std::uint8_t> stream = Encode(Gradient(17, 9), 17, 9);
  // The 37 bytes ahead of the stream contain no marker byte. A decoder that rewound the file to
  // its start would meet them and fail.
  std::vector<std::uint8_t> bytes = Pattern(37);
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  bytes.insert(bytes.end(), 50, 0x5A);  // whatever follows the stream is not read as image
  testing::TempDir dir;
  testing::WriteFile(dir.File("plane.bin"), bytes);

  Collected fromMemory;
  JpegInput memory;
  memory.data = stream.data();
  memory.length = static_cast<std::int32_t>(stream.size());
  ASSERT_TRUE(DecodeJpegSequence(memory, JpegSink{CollectSize, CollectLine, &fromMemory}));

  std::FILE* file = std::fopen(dir.File("plane.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fseek(file, 37, SEEK_SET), 0);
  Collected fromFile;
  JpegInput input;
  input.file = file;
  const bool decoded = DecodeJpegSequence(input, JpegSink{CollectSize, CollectLine, &fromFile});
  // Closed before the result is asserted, so a failed decode does not leave the file open.
  std::fclose(file);
  ASSERT_TRUE(decoded);

  EXPECT_EQ(fromFile.width, 17);
  EXPECT_EQ(fromFile.height, 9);
  // The row numbers must arrive in ascending order without gaps, counted from the top.
  EXPECT_EQ(fromFile.lines, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(fromFile.rgb, fromMemory.rgb);
}

// Records the size offered to the caller and declines it, so that nothing of
// that size is allocated or decoded.
bool CollectSizeAndDecline(void* context, std::int32_t width, std::int32_t height) {
  CollectSize(context, width, height);
  return false;
}

TEST(JpegSequence, PixelCapIsInclusiveAndCheckedBeforeTheCallerPrepares) {
  const std::vector<std::uint8_t> colour = Encode(Gradient(8, 8), 8, 8);
  struct Case {
    std::uint16_t width, height;
    bool offered;
  };
  // 8192 x 8192 is 67,108,864 pixels and is still offered; one more row adds 8192 pixels and is
  // refused. The pairs with the largest side test the same cap with a very unequal shape.
  for (const Case c : {Case{kJpegMaxSide, 4096, true}, Case{8192, 8192, true}, Case{kJpegMaxSide, 4097, false},
                       Case{8192, 8193, false}}) {
    const std::vector<std::uint8_t> stream = WithJpegFrameSize(colour, c.width, c.height);
    JpegInput input;
    input.data = stream.data();
    input.length = static_cast<std::int32_t>(stream.size());
    Collected out;
    // False in all four cases, since the callback declines whatever it is offered. Only the
    // recorded size tells a refusal by the cap from one by the caller.
    EXPECT_FALSE(DecodeJpegSequence(input, JpegSink{CollectSizeAndDecline, CollectLine, &out}));
    EXPECT_EQ(out.width, c.offered ? c.width : 0) << c.width << " x " << c.height;
    EXPECT_EQ(out.height, c.offered ? c.height : 0) << c.width << " x " << c.height;
  }
}

TEST(JpegSequence, FileAtItsEndFailsWithEmptyInputFile) {
  testing::TempDir dir;
  testing::WriteFile(dir.File("short.bin"), Pattern(10));
  std::FILE* file = std::fopen(dir.File("short.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // The file has content, but reading starts at its end, so the very first read yields nothing.
  // That is an error, unlike running out later, which is only a warning.
  ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
  Collected out;
  JpegInput input;
  input.file = file;
  ::testing::internal::CaptureStderr();
  const bool decoded = DecodeJpegSequence(input, JpegSink{CollectSize, CollectLine, &out});
  const std::string messages = ::testing::internal::GetCapturedStderr();
  std::fclose(file);
  EXPECT_FALSE(decoded);
  EXPECT_NE(messages.find("Empty input file"), std::string::npos) << messages;
  EXPECT_EQ(out.width, 0) << "the caller's preparation must not run";
}

// Bytes of pixel (x, y) of a surface, blue first.
std::vector<std::uint8_t> PixelAt(const OBitmap& bitmap, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = bitmap.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

void ExpectNear(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int tolerance) {
  // Fatal, because the loop below indexes both vectors by the length of the first.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "byte " << i;
}

TEST(DecodeJpeg, ScanLineKBecomesImageRowKInBlueGreenRedOrder) {
  // Top row red, bottom row blue.
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
  const std::vector<std::uint8_t> stream = Encode(rgb, 2, 2);
  Collected lines;
  JpegInput input;
  input.data = stream.data();
  input.length = static_cast<std::int32_t>(stream.size());
  ASSERT_TRUE(DecodeJpegSequence(input, JpegSink{CollectSize, CollectLine, &lines}));

  OBitmap bitmap;
  // A colour with no zero byte, so the zero checks at the end would notice if the padding or the
  // spare row were filled with it.
  bitmap.fillColor = 0x123456;
  ASSERT_TRUE(bitmap.DecodeJpeg(stream.data(), static_cast<std::int32_t>(stream.size())));
  ASSERT_EQ(bitmap.width(), 2);
  ASSERT_EQ(bitmap.height(), 2);
  // Two pixels take 6 bytes and the row is padded to 8. The offsets below rest on this: memory row
  // 1 starts at 8, and the spare row at 16.
  ASSERT_EQ(bitmap.store->stride, 8);
  // Image row 0 is the last row before the spare row in memory.
  const std::uint8_t* topLeft = bitmap.store->pixels + bitmap.store->stride * 1;
  ExpectNear({topLeft[0], topLeft[1], topLeft[2]}, {0, 0, 255}, 2);
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 2; ++x) {
      const std::uint8_t* decoded = &lines.rgb[static_cast<std::size_t>((y * 2 + x) * 3)];
      // Exact equality holds because both sides decode the same stream; only the order of the
      // channels differs. The coding loss matters only in the comparisons with the source colours.
      EXPECT_EQ(PixelAt(bitmap, x, y), (std::vector<std::uint8_t>{decoded[2], decoded[1], decoded[0]}))
          << "pixel " << x << "," << y;
    }
  }
  ExpectNear(PixelAt(bitmap, 1, 1), {255, 0, 0}, 2);
  // Row padding and the spare row are not written.
  EXPECT_EQ(bitmap.store->pixels[6], 0);
  // Offset 16, the first byte after the two image rows.
  EXPECT_EQ(bitmap.store->pixels[2 * bitmap.store->stride], 0);
}

TEST(DecodeJpeg, GreyStreamDecodesAsEqualChannels) {
  const std::vector<std::uint8_t> grey = {0, 60, 128, 255};
  const std::vector<std::uint8_t> stream = Encode(grey, 4, 1, JpegColor::Grey);
  OBitmap bitmap;
  ASSERT_TRUE(bitmap.DecodeJpeg(stream.data(), static_cast<std::int32_t>(stream.size())));
  ASSERT_EQ(bitmap.width(), 4);
  ASSERT_EQ(bitmap.height(), 1);
  for (std::int32_t x = 0; x < 4; ++x) {
    const std::vector<std::uint8_t> p = PixelAt(bitmap, x, 0);
    // The channels must match exactly, whereas the grey level itself may be off by the coding
    // loss.
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_NEAR(p[0], grey[static_cast<std::size_t>(x)], 2);
  }
}

TEST(DecodeJpeg, StreamCutInItsScanDataStillSucceeds) {
  const std::vector<std::uint8_t> full = Encode(Gradient(64, 64), 64, 64);
  OBitmap whole;
  ASSERT_TRUE(whole.DecodeJpeg(full.data(), static_cast<std::int32_t>(full.size())));
  OBitmap cut;
  ::testing::internal::CaptureStderr();
  // The multiplication comes first, so the integer division keeps 60 percent of the length. The
  // headers survive and the cut falls in the scan data.
  const bool decoded = cut.DecodeJpeg(full.data(), static_cast<std::int32_t>(full.size() * 6 / 10));
  const std::string messages = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(decoded);
  EXPECT_NE(messages.find("Premature end of JPEG file"), std::string::npos) << messages;
  ASSERT_EQ(cut.width(), 64);
  ASSERT_EQ(cut.height(), 64);
  // The rows before the cut decode as in the whole stream.
  EXPECT_EQ(std::memcmp(cut.Row(0), whole.Row(0), 64 * 3), 0);
}

TEST(DecodeJpeg, AcceptsTheLargestSide) {
  // Only the frame header claims the large width; the scan data still covers 8 x 8 pixels.
  // Decoding therefore runs out of data, which gives warnings but no failure.
  const std::vector<std::uint8_t> stream = WithJpegFrameSize(Encode(Gradient(8, 8), 8, 8), kJpegMaxSide, 8);
  OBitmap bitmap;
  ::testing::internal::CaptureStderr();
  const bool decoded = bitmap.DecodeJpeg(stream.data(), static_cast<std::int32_t>(stream.size()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(decoded);
  EXPECT_EQ(bitmap.width(), kJpegMaxSide);
  EXPECT_EQ(bitmap.height(), 8);
}

TEST(DecodeJpeg, RefusedStreamsLeaveTheSurfaceAsItWas) {
  const std::vector<std::uint8_t> colour = Encode(Gradient(8, 8), 8, 8);
  std::vector<std::uint8_t> noStart = colour;
  noStart[1] = 0x00;  // the start-of-image marker is gone
  // Four bytes for each of 4 x 4 pixels, a valid stream that is refused for its number of
  // components.
  const std::vector<std::uint8_t> cmyk = Encode(std::vector<std::uint8_t>(4 * 4 * 4, 0x40), 4, 4, JpegColor::Cmyk);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Since -1 is taken as the marker for the whole vector, the negative length case uses -5.
    std::int32_t length;  // -1: the whole vector
  };
  // The size cases are valid streams with only the frame size rewritten, so the refusal must come
  // from the limits. 8193 x 8193 has both sides within the limit but 67,125,249 pixels, above the
  // cap that 8192 x 8192 just meets.
  const Case cases[] = {
      {"corrupt header", noStart, -1},
      {"not a JPEG at all", Pattern(300), -1},
      {"four components", cmyk, -1},
      {"one column too wide", WithJpegFrameSize(colour, kJpegMaxSide + 1, 8), -1},
      {"one row too tall", WithJpegFrameSize(colour, 8, kJpegMaxSide + 1), -1},
      {"largest frame header", WithJpegFrameSize(colour, 65535, 65535), -1},
      {"sides allowed, over 64 megapixels", WithJpegFrameSize(colour, 8193, 8193), -1},
      {"largest side both ways", WithJpegFrameSize(colour, kJpegMaxSide, kJpegMaxSide), -1},
      {"zero length", colour, 0},
      {"negative length", colour, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(5, 3, 0x102030));
    PixelStore* store = bitmap.store;
    // Four strides cover the three image rows and the spare row, so a stray write into the spare
    // row is noticed too.
    const std::vector<std::uint8_t> before(store->pixels, store->pixels + store->stride * 4);
    const std::int32_t length = c.length == -1 ? static_cast<std::int32_t>(c.bytes.size()) : c.length;
    ::testing::internal::CaptureStderr();
    const bool decoded = bitmap.DecodeJpeg(c.bytes.data(), length);
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(decoded);
    // The same store must still be attached, not an equal copy. Fatal, because the comparison
    // below reads through the old pointer.
    ASSERT_EQ(bitmap.store, store);
    EXPECT_EQ(bitmap.width(), 5);
    EXPECT_EQ(bitmap.height(), 3);
    EXPECT_EQ(std::memcmp(store->pixels, before.data(), before.size()), 0) << "pixels were written";
  }
}

}  // namespace
}  // namespace charveil

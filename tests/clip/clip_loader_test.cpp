/*
 * Builds clip files in memory with the writers from tools, stores them in a temporary directory
 * and checks what loading them leaves in an OClip. The fixture holds one clip for the whole test,
 * and many tests load into it repeatedly, so they also show that old contents do not survive the
 * next load. The cases go from frames, placements, colour keys and alpha planes to JPEG payloads
 * that cannot be used, then to broken files and what they leave behind, and end with sizes that
 * must be refused before memory is spent on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "clip/clip.h"
#include "common/clip_file.h"
#include "common/jpeg_encode.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;
using tools::ClipContent;
using tools::ClipImage;
using tools::ClipPlacement;

// Puts the three bytes together lowest first, so the stored bytes 0x30, 0x20, 0x10 come back as
// 0x102030, the form that RawImage and colorKey use.
std::int32_t PixelAt(const OBitmap& bitmap, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = bitmap.Row(y) + 3 * x;
  return p[0] | p[1] << 8 | p[2] << 16;
}

// A raw image (type 7 unless given) whose pixel (x, y) has the colour
// 0x00RRGGBB = base + x + 16 * y, so every pixel is told apart.
ClipImage RawImage(std::int32_t width, std::int32_t height, std::int32_t base, std::int32_t type = 7) {
  ClipImage image{width, height, type, {}, {}};
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::int32_t c = base + x + 16 * y;
      // The lowest byte goes first, which is the order PixelAt reads back.
      image.data.insert(image.data.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                           static_cast<std::uint8_t>(c >> 16)});
    }
  }
  return image;
}

// A type 10 image: a JPEG stream of one colour (R, G, B; C, M, Y with K 0 for CMYK).
ClipImage JpegImage(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    tools::JpegColor color = tools::JpegColor::Rgb) {
  const int components = color == tools::JpegColor::Cmyk ? 4 : 3;
  std::vector<std::uint8_t> pixels;
  for (std::int32_t i = 0; i < width * height; ++i) {
    const std::uint8_t values[4] = {r, g, b, 0};
    // The fourth value, K, is copied for CMYK alone; with three components the array's last entry
    // is left out.
    pixels.insert(pixels.end(), values, values + components);
  }
  tools::JpegOptions options;
  options.color = color;
  return ClipImage{width, height, kClipTypeJpeg, tools::EncodeJpeg(pixels.data(), width, height, options), {}};
}

// Compares channel by channel with a tolerance of 3, because JPEG coding does not give back the
// exact colour. Comparing whole numbers would let a small change in red count as a huge one.
bool Near(std::int32_t colour, std::int32_t expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(((colour >> shift) & 0xFF) - ((expected >> shift) & 0xFF)) > 3) return false;
  }
  return true;
}

// Writes the bytes to one file name that is reused for each load, then loads that file into the
// shared clip. A test that needs a file which does not exist calls clip.Load itself.
class ClipLoad : public ::testing::Test {
 protected:
  bool Load(const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir.File("test.clp");
    testing::WriteFile(path, bytes);
    return clip.Load(path);
  }
  // The key is used just to build the file. Loading is not told about it, so passing another key
  // does not make the clip load with that key.
  bool Load(const ClipContent& content, const ClipKey& key = ClipKey::Default()) {
    return Load(tools::BuildClipFile(content, key));
  }

  TempDir dir;
  OClip clip;
};

TEST_F(ClipLoad, WithoutBlocksEveryImageIsAFrameKeyedByItsTopLeftPixel) {
  ASSERT_TRUE(Load(ClipContent{{RawImage(2, 2, 0x102030), JpegImage(16, 8, 255, 0, 0)}, {}}));
  ASSERT_EQ(clip.frames.size(), 2u);
  EXPECT_TRUE(clip.subClips.empty());
  const OBitmap& raw = *clip.frames[0];
  EXPECT_EQ(raw.colorKey, 0x102030);
  // Pixel (1, 1) lies 1 + 16 * 1 = 17 above the base colour.
  EXPECT_EQ(PixelAt(raw, 1, 1), 0x102030 + 17);
  const OBitmap& jpeg = *clip.frames[1];
  EXPECT_EQ(jpeg.width(), 16);
  EXPECT_EQ(jpeg.height(), 8);
  EXPECT_TRUE(Near(PixelAt(jpeg, 5, 5), 0xFF0000));
  // The key is compared with the decoded pixel and not with pure red, since decoding may shift the
  // colour slightly.
  EXPECT_EQ(jpeg.colorKey, PixelAt(jpeg, 0, 0));
  for (const auto& f : clip.frames) {
    EXPECT_EQ(f->offsetX, 0);
    EXPECT_EQ(f->frameAction, 0);
  }
  EXPECT_EQ(clip.width, 16);
  EXPECT_EQ(clip.height, 8);
}

TEST_F(ClipLoad, OneBlockFillsTheClipSeveralMakeSubClips) {
  // The values are offset x, offset y, image index, stored colour key, action and its two
  // arguments. Placement a therefore puts image 1, which is 2 wide, at (3, -4) with action 3 and
  // arguments 7 and -1.
  const ClipPlacement a{3, -4, 1, -2, 3, 7, -1};
  const ClipPlacement b{0, 0, 0, -2, 1, 0, 0};
  const ClipContent content{{RawImage(1, 1, 0x000001), RawImage(2, 1, 0x000002)}, {{a, b}}};
  ASSERT_TRUE(Load(content));
  ASSERT_EQ(clip.frames.size(), 2u);
  EXPECT_EQ(clip.frames[0]->offsetX, 3);
  EXPECT_EQ(clip.frames[0]->offsetY, -4);
  EXPECT_EQ(clip.frames[0]->width(), 2);
  EXPECT_EQ(clip.frames[0]->frameAction, 3);
  EXPECT_EQ(clip.frames[0]->frameActionArg1, 7);
  EXPECT_EQ(clip.frames[0]->frameActionArg2, -1);
  EXPECT_EQ(clip.frames[1]->frameAction, 1);

  ClipContent blocks = content;
  // With three blocks each one becomes a sub-clip, the empty one included, so block numbers and
  // sub-clip indices stay the same.
  blocks.blocks = {{a}, {}, {b, a}};
  ASSERT_TRUE(Load(blocks));
  // The clip has no frames of its own now; its sub-clips hold them, and FirstFrame does not look
  // there.
  EXPECT_EQ(clip.FirstFrame(), nullptr);
  ASSERT_EQ(clip.subClips.size(), 3u);
  EXPECT_EQ(clip.subClips[0]->frames.size(), 1u);
  EXPECT_EQ(clip.subClips[1]->frames.size(), 0u);
  ASSERT_EQ(clip.subClips[2]->frames.size(), 2u);
  EXPECT_EQ(clip.subClips[2]->frames[1]->frameAction, 3);
  EXPECT_EQ(clip.subClips[2]->parent, &clip);
  // The width comes from image 1, which is placed inside sub-clips, so their frames count towards
  // the size of the outer clip.
  EXPECT_EQ(clip.width, 2);
}

// A count of 0 would turn the image into a frame. With -1 the load still succeeds, but the image
// is not shown anywhere.
TEST_F(ClipLoad, NegativeBlockCountGivesAnEmptyClip) {
  std::vector<std::uint8_t> bytes;
  tools::AppendClipHeader(bytes, 1, -1);
  tools::AppendImage(bytes, RawImage(1, 1, 5), ClipKey::Default());
  EXPECT_TRUE(Load(bytes));
  EXPECT_TRUE(clip.frames.empty());
  EXPECT_TRUE(clip.subClips.empty());
}

TEST_F(ClipLoad, ImagePlacedTwiceSharesItsStoreAndUnplacedImagesVanish) {
  // The first image is placed twice and the second, 3 x 3, not at all, so the clip's width stays
  // 2.
  const ClipContent content{{RawImage(2, 2, 0x10), RawImage(3, 3, 0x20)},
                            {{{1, 2, 0, 0x10, 0, 0, 0}, {5, 6, 0, -2, 1, 0, 0}}}};
  ASSERT_TRUE(Load(content));
  ASSERT_EQ(clip.frames.size(), 2u);
  const OBitmap& first = *clip.frames[0];
  const OBitmap& second = *clip.frames[1];
  EXPECT_EQ(first.store, second.store);
  // The count leaves out the first holder: two frames on one store give 1.
  EXPECT_EQ(first.store->shareCount, 1);
  EXPECT_EQ(first.offsetX, 1);
  EXPECT_EQ(second.offsetX, 5);
  EXPECT_EQ(first.colorKey, 0x10);
  // Offset, colour key and action belong to the frame and not to the shared store, so the two
  // placements can differ in them.
  EXPECT_EQ(second.colorKey, -2);
  EXPECT_EQ(second.frameAction, 1);
  EXPECT_EQ(clip.width, 2);
}

TEST_F(ClipLoad, ColourKeySpecialValues) {
  struct Case {
    std::int32_t stored, expected;
  };
  const std::int32_t topLeft = 0x3A2B1C;
  // Values from 0 to 0xFFFFFF are colours and are kept. The value -1 and values above 0xFFFFFF,
  // such as 0x1000000, are replaced by the top left pixel, 0x3A2B1C here. Values below -1 are kept
  // as they are.
  for (const Case c : {Case{0, 0}, Case{0xFFFFFF, 0xFFFFFF}, Case{0x3A2B1D, 0x3A2B1D}, Case{-1, topLeft},
                       Case{0x1000000, topLeft}, Case{0x7FFFFFFF, topLeft}, Case{-2, -2}, Case{INT32_MIN, INT32_MIN}}) {
    ASSERT_TRUE(Load(ClipContent{{RawImage(2, 2, topLeft)}, {{{0, 0, 0, c.stored, 0, 0, 0}}}}));
    EXPECT_EQ(clip.frames[0]->colorKey, c.expected) << "stored " << c.stored;
  }
}

TEST_F(ClipLoad, PlaneRowsFollowThePixelRowOrder) {
  for (const std::int32_t type : {4, 5, 6}) {
    SCOPED_TRACE(type);
    ClipImage image = RawImage(2, 3, 0x100, type);
    image.plane = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Load(ClipContent{{image}, {}}));
    const OBitmap& frame = *clip.frames[0];
    EXPECT_EQ(PixelAt(frame, 0, 0), 0x100);
    // Pixel (1, 2) lies 1 + 16 * 2 = 33 above the base.
    EXPECT_EQ(PixelAt(frame, 1, 2), 0x100 + 33);
    const AlphaPlane* plane = frame.store->alphaPlane;
    ASSERT_NE(plane, nullptr);
    // The rows are packed at the image width of 2 without padding, in the order in which the
    // surface keeps its pixel rows. The three bytes after the six of the plane are expected to
    // hold 255.
    const std::vector<std::uint8_t> expected = RowsBottomUp
                                                   ? std::vector<std::uint8_t>{5, 6, 3, 4, 1, 2, 255, 255, 255}
                                                   : std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 255, 255, 255};
    EXPECT_EQ(std::vector<std::uint8_t>(plane, plane + 9), expected);
    // RowAddress hides the row order: row 0 is the top row {1, 2} in both layouts.
    EXPECT_EQ(RowAddress(frame.store->alphaPlane, 2, 3, 0)[1], 2);
  }
}

TEST_F(ClipLoad, JpegWithPlaneTakesThePlaneAtTheDecodedSize) {
  ClipImage image = JpegImage(4, 2, 0, 0, 255);
  image.type = kClipTypeJpegWithPlane;
  image.plane = {0, 0, 0, 0, 255, 255, 255, 128};
  ASSERT_TRUE(Load(ClipContent{{image}, {}}));
  const OBitmap& frame = *clip.frames[0];
  EXPECT_TRUE(Near(PixelAt(frame, 3, 1), 0x0000FF));
  ASSERT_NE(frame.store->alphaPlane, nullptr);
  // The plane has four bytes per row, so row 1 starts at the fifth byte and ends with 128, while
  // row 0 ends with 0.
  EXPECT_EQ(RowAddress(frame.store->alphaPlane, 4, 2, 1)[3], 128);
  EXPECT_EQ(RowAddress(frame.store->alphaPlane, 4, 2, 0)[3], 0);
}

// Payloads that cannot be used are not failures: the image stays a white
// surface at its record's size.
TEST_F(ClipLoad, UnusablePayloadKeepsAWhiteSurface) {
  ClipKey otherKey;
  ASSERT_TRUE(ClipKey::FromText("Otherkey", &otherKey));
  const ClipImage good = JpegImage(8, 8, 0, 255, 0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong key", tools::BuildClipFile(ClipContent{{good}, {}}, otherKey)});
  {
    std::vector<std::uint8_t> bytes;
    tools::AppendClipHeader(bytes, 1, 0);
    tools::AppendImageRecord(bytes, 8, 8, kClipTypeJpeg);
    std::vector<std::uint8_t> payload;
    tools::AppendEncipheredJpeg(payload, good.data, ClipKey::Default());
    // The enciphered bytes are untouched, so the wrong length is the one thing that makes this
    // payload unusable.
    payload[0] ^= 1;  // plainLength one off
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    cases.push_back({"length mismatch", bytes});
  }
  cases.push_back({"not a JPEG stream",
                   tools::BuildClipFile(ClipContent{{ClipImage{8, 8, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}}}, {}},
                                        ClipKey::Default())});
  const ClipImage cmyk = JpegImage(8, 8, 40, 40, 40, tools::JpegColor::Cmyk);
  cases.push_back({"four-component stream", tools::BuildClipFile(ClipContent{{cmyk}, {}}, ClipKey::Default())});
  // A tiny stream whose frame header asks for 16384 x 16384 (768 MiB of surface).
  ClipImage huge = good;
  // The record still says 8 x 8 and just the stream claims more, so the expected surface is the
  // small one from the record.
  huge.data = testing::WithJpegFrameSize(good.data, 16384, 16384);
  cases.push_back({"stream declaring 256 megapixels", tools::BuildClipFile(ClipContent{{huge}, {}}, ClipKey::Default())});
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.bytes)) << c.name;
    ASSERT_EQ(clip.frames.size(), 1u) << c.name;
    const OBitmap& frame = *clip.frames[0];
    EXPECT_EQ(frame.width(), 8) << c.name;
    EXPECT_EQ(frame.height(), 8) << c.name;
    // The last pixel is read to show that the white reaches the far corner.
    EXPECT_EQ(PixelAt(frame, 7, 7), 0xFFFFFF) << c.name;
  }
}

TEST_F(ClipLoad, ImageCountLimit) {
  ClipContent content;
  // A thousand images are accepted and one more refuses the whole file, which leaves no frames
  // from this load or the one before.
  content.images.assign(1000, RawImage(1, 1, 0x42));
  ASSERT_TRUE(Load(content));
  EXPECT_EQ(clip.frames.size(), 1000u);
  content.images.push_back(RawImage(1, 1, 0x42));
  EXPECT_FALSE(Load(content));
  EXPECT_TRUE(clip.frames.empty());
}

TEST_F(ClipLoad, MissingFileEmptiesTheClip) {
  ASSERT_TRUE(Load(ClipContent{{RawImage(1, 1, 1)}, {}}));
  ASSERT_EQ(clip.frames.size(), 1u);
  EXPECT_FALSE(clip.Load(dir.File("missing.clp")));
  EXPECT_TRUE(clip.frames.empty());

  // A sub-clip that loads a file is no longer anybody's sub-clip.
  OClip* sub = clip.AddSubClip();
  // The parent link goes even though the load fails, because the file does not exist.
  EXPECT_FALSE(sub->Load(dir.File("missing.clp")));
  EXPECT_EQ(sub->parent, nullptr);
}

// Failures, with the number of frames and sub-clips the clip keeps afterwards.
TEST_F(ClipLoad, Failures) {
  const ClipKey key = ClipKey::Default();
  const std::vector<std::uint8_t> good = tools::BuildClipFile(
      ClipContent{{RawImage(2, 2, 1), JpegImage(8, 8, 1, 2, 3)}, {{{0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}}}},
      key);
  // These helpers stop after the header or after one image record. A case adds the payload itself,
  // or leaves it out so that the file ends there.
  auto header = [](std::int32_t images, std::int32_t blocks) {
    std::vector<std::uint8_t> bytes;
    tools::AppendClipHeader(bytes, images, blocks);
    return bytes;
  };
  auto record = [&](std::int32_t width, std::int32_t height, std::int32_t type) {
    std::vector<std::uint8_t> bytes = header(1, 0);
    tools::AppendImageRecord(bytes, width, height, type);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // A failed load does not undo what it has already placed, so the expected counts depend on how
    // far the file could be read.
    std::size_t framesKept;
    std::size_t subClipsKept = 0;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> bytes = good;
    bytes[11] = 'q';
    cases.push_back({"magic last byte", bytes, 0});
  }
  cases.push_back({"short header", std::vector<std::uint8_t>(good.begin(), good.begin() + 27), 0});
  cases.push_back({"header only", header(1, 0), 0});
  cases.push_back({"ends inside the images", std::vector<std::uint8_t>(good.begin(), good.begin() + 60), 0});
  // The cut falls into the second placement; the first one has already become a frame and stays.
  cases.push_back({"ends inside a placement", std::vector<std::uint8_t>(good.begin(), good.end() - 10), 1});
  cases.push_back({"height -2", record(2, -2, 7), 0});
  cases.push_back({"width -1", record(-1, 2, 10), 0});
  cases.push_back({"raw width 0", record(0, 4, 7), 0});
  {
    std::vector<std::uint8_t> bytes = record(4, 4, 10);
    // The first number is plainLength and the second cipherLength, so a plausible 8 comes before
    // the length under test.
    testing::PutI32(bytes, 8);
    testing::PutI32(bytes, 0);
    cases.push_back({"cipherLength 0", bytes, 0});
    bytes = record(4, 4, 10);
    testing::PutI32(bytes, 8);
    testing::PutI32(bytes, -8);
    cases.push_back({"cipherLength negative", bytes, 0});
  }
  {
    std::vector<std::uint8_t> bytes = header(1, 1);
    tools::AppendImage(bytes, RawImage(1, 1, 1), key);
    // With one image the valid index is 0. The first placement is therefore kept as a frame, and
    // the second, with index 1, ends the load.
    tools::AppendPlacementBlock(bytes, {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}});
    cases.push_back({"imageIndex equal to the count", bytes, 1});
    bytes = header(1, 1);
    tools::AppendImage(bytes, RawImage(1, 1, 1), key);
    tools::AppendPlacementBlock(bytes, {{0, 0, -1, 0, 0, 0, 0}});
    cases.push_back({"imageIndex negative", bytes, 0});
    // The header promises three blocks, so the first goes into a sub-clip and not into the clip's
    // own frames. The single byte that follows is too short for the next count, which leaves one
    // sub-clip and no frames.
    bytes = header(1, 3);
    tools::AppendImage(bytes, RawImage(1, 1, 1), key);
    tools::AppendPlacementBlock(bytes, {{0, 0, 0, 0, 0, 0, 0}});
    bytes.push_back(1);
    cases.push_back({"ends inside the second placementCount", bytes, 0, 1});
  }
  {
    ClipImage planeless = RawImage(2, 2, 1, 4);
    // A plane for 2 x 2 pixels needs four bytes and the file ends after three.
    planeless.plane = {0, 0, 0};
    cases.push_back({"short plane", tools::BuildClipFile(ClipContent{{planeless}, {}}, key), 0});
  }
  // The cases share one clip, so a frame kept by one case must be gone in the next for the counts
  // to match.
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.bytes)) << c.name;
    EXPECT_EQ(clip.frames.size(), c.framesKept) << c.name;
    EXPECT_EQ(clip.subClips.size(), c.subClipsKept) << c.name;
  }
}

// Peak resident memory of this process in KiB (VmHWM), or -1 if unknown.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the six characters of the label; stol then passes over the blanks and stops in front
    // of the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Sizes that the file does not back up, and sizes over the image limits in
// files that do back them up, are refused before anything of that size is
// allocated or filled.
TEST_F(ClipLoad, OversizedRecordsAreRefusedWithoutABigAllocation) {
  // The peak also counts memory that was freed again, so a large buffer released before Load
  // returns can still show in the difference.
  const long before = PeakResidentKib();
  if (before < 0) GTEST_SKIP() << "no /proc/self/status";
  std::vector<std::vector<std::uint8_t>> files;
  // Complete entries that only the limits refuse: raw pixels for every
  // pixel of the record, or a valid 8 x 8 stream (and its plane).
  ClipImage wide = RawImage(16385, 1, 0x10);
  ClipImage tall = JpegImage(8, 8, 0, 0, 255);
  tall.height = 16385;
  tall.width = 1;
  ClipImage large = JpegImage(8, 8, 0, 0, 255);
  large.type = kClipTypeJpegWithPlane;
  large.width = 16384;
  // Neither side is above 16384, so it is the product of 67,125,248 pixels that is too large.
  large.height = 4097;
  // The 64 bytes match the 8 x 8 stream and not the size in the record.
  large.plane.assign(64, 0);
  for (const ClipImage& image : {wide, tall, large}) {
    files.push_back(tools::BuildClipFile(ClipContent{{image}, {}}, ClipKey::Default()));
  }
  for (const std::int32_t type : {7, 5}) {
    std::vector<std::uint8_t> bytes;
    tools::AppendClipHeader(bytes, 1, 0);
    // Raw pixels of this size would take 16384 * 4096 * 3 bytes, which is 192 MiB, but just 64
    // bytes follow the record.
    tools::AppendImageRecord(bytes, 16384, 4096, type);
    bytes.resize(bytes.size() + 64, 0);
    files.push_back(bytes);
  }
  {
    std::vector<std::uint8_t> bytes;
    tools::AppendClipHeader(bytes, 1, 0);
    tools::AppendImageRecord(bytes, 16384, 4096, 10);
    // The lengths are close to the largest 32-bit signed value, so a reader that trusted them
    // would ask for almost 2 GiB.
    testing::PutI32(bytes, 0x7FFFFFF0 - 8);
    testing::PutI32(bytes, 0x7FFFFFF0);
    bytes.resize(bytes.size() + 64, 0);
    files.push_back(bytes);
  }
  for (const auto& bytes : files) EXPECT_FALSE(Load(bytes));
  // The bound of 32 MiB leaves room for the small files and the test's own work, yet lies far
  // below one surface of the refused sizes.
  EXPECT_LT(PeakResidentKib() - before, 32 * 1024);
}

}  // namespace
}  // namespace charveil

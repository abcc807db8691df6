// PNG photos read row by row: every kind of PNG gives the pixels it holds,
// the rows streamed through a conversion's plan give what the whole image
// shrunk gives, and hostile headers are refused before any pixel.
#include <png.h>
#include <zlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/image.h"
#include "common/photo_decode.h"
#include "convert/resample.h"
#include "support/fixtures.h"

namespace charveil::testing {
namespace {

// Describes one PNG to generate. Png writes the file from it and Expected works out the pixels
// from it, both through Samples, so a new kind needs only a new entry in kKinds.
struct PngKind {
  const char* name;
  std::int32_t width, height;
  int depth;
  int type;  // PNG_COLOR_TYPE_*
  bool interlaced;
  // For palette files the chunk lists the opacity of the first entries, from kPaletteAlpha. For
  // grey and RGB files it names one colour whose pixels become see-through.
  bool transparentColour;  // a tRNS chunk
};

// Palette files share the default with plain grey: each pixel is a single sample, there an index
// into the palette.
int Channels(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_RGBA: return 4;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
  }
}

// Palette entry i and its opacity: entries 0..4 are see-through in part.
png_color PaletteColour(int i) { return {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)}; }
constexpr png_byte kPaletteAlpha[] = {0, 40, 128, 200, 255};
// How many palette entries have an opacity of their own.
int SeeThroughEntries(const PngKind& kind) { return std::min(5, 1 << kind.depth); }
// The transparent colour of RGB and grey files (as 16-bit; its low byte
// for 8-bit ones).
constexpr std::uint16_t kTransparent = 0x0203;

// Deterministic sample bytes for every row, packed as the file packs them.
std::vector<std::uint8_t> Samples(const PngKind& kind, std::size_t* rowBytes) {
  *rowBytes = (static_cast<std::size_t>(kind.width) * Channels(kind.type) * kind.depth + 7) / 8;
  // Rows are rounded up to whole bytes. The 4-bit palette kind, 33 pixels wide, needs 132 bits, so
  // (132 + 7) / 8 gives 17 bytes and the last half byte is padding.
  std::vector<std::uint8_t> samples(*rowBytes * kind.height);
  // The seed is fixed because Png and Expected each call Samples and must get identical bytes. The
  // byte is taken from bits 16 to 23 since the low bits of such a generator repeat after short
  // periods.
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : samples) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  if (kind.transparentColour && kind.type != PNG_COLOR_TYPE_PALETTE) {
    // The first pixel of every row is the transparent colour.
    for (std::int32_t y = 0; y < kind.height; ++y) {
      for (int c = 0; c < Channels(kind.type); ++c) {
        // This offset holds for depths 8 and 16, the ones kKinds pairs with a transparent colour
        // outside palettes: at 16 bits, channel 2 starts at byte 4. Samples narrower than a byte
        // would need masking instead.
        std::uint8_t* at = &samples[y * *rowBytes + c * kind.depth / 8];
        // PNG stores 16-bit samples high byte first, so the bytes written are 0x02, then 0x03.
        if (kind.depth == 16) {
          at[0] = kTransparent >> 8;
          at[1] = kTransparent & 0xFF;
        } else {
          at[0] = kTransparent & 0xFF;
        }
      }
    }
  }
  return samples;
}

std::vector<std::uint8_t> Png(const PngKind& kind) {
  std::vector<std::uint8_t> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands over the file in pieces, and png_get_io_ptr gives back the &bytes passed here, so
  // each piece is appended to the result.
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t count) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + count);
      },
      nullptr);
  png_set_IHDR(png, info, kind.width, kind.height, kind.depth, kind.type,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind.type == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    // The palette is filled to 1 << depth entries, 16 at depth 4, because the sample bytes are
    // arbitrary and may form any index of that depth.
    for (int i = 0; i < (1 << kind.depth); ++i) palette.push_back(PaletteColour(i));
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (kind.transparentColour) png_set_tRNS(png, info, kPaletteAlpha, SeeThroughEntries(kind), nullptr);
  } else if (kind.transparentColour) {
    png_color_16 colour{};
    // Grey files use the gray field and RGB files the other three, so setting all four serves
    // both. The value must match what Samples puts in the first pixel of each row: 0x0203 at 16
    // bits, 0x03 at 8.
    colour.red = colour.green = colour.blue = colour.gray = kind.depth == 16 ? kTransparent : (kTransparent & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  // Writes the header chunks, so the palette and transparency have to be set before this call.
  png_write_info(png, info);
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> samples = Samples(kind, &rowBytes);
  std::vector<png_bytep> rows;
  // The rows are pointers into samples, which must stay alive and unresized until the image is
  // written. Passing them all at once lets png_write_image go over them once for each Adam7 pass
  // when the kind is interlaced.
  for (std::int32_t y = 0; y < kind.height; ++y) rows.push_back(&samples[y * rowBytes]);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// The RGBA pixels the file holds, worked out from its samples: 16-bit
// samples keep their high byte, grey of 1, 2 or 4 bits is scaled to 8.
RgbaImage Expected(const PngKind& kind) {
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> samples = Samples(kind, &rowBytes);
  RgbaImage image;
  image.width = kind.width;
  image.height = kind.height;
  const int channels = Channels(kind.type);
  for (std::int32_t y = 0; y < kind.height; ++y) {
    for (std::int32_t x = 0; x < kind.width; ++x) {
      std::uint32_t value[4] = {};  // the samples at their own depth
      // Samples puts the transparent colour at x == 0, and the expectation relies on no other
      // pixel drawing the same colour. Keep that in mind when changing the seed, a size or a
      // depth.
      bool transparent = kind.transparentColour && kind.type != PNG_COLOR_TYPE_PALETTE && x == 0;
      for (int c = 0; c < channels; ++c) {
        // Finds the sample by its bit position, with the leftmost pixel in a byte's highest bits.
        // In the 2-bit grey kind, x = 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4
        // and masked with 3.
        const std::size_t bit = (static_cast<std::size_t>(x) * channels + c) * kind.depth;
        const std::uint8_t* at = &samples[y * rowBytes + bit / 8];
        value[c] = kind.depth == 16  ? (at[0] << 8 | at[1])
                   : kind.depth == 8 ? at[0]
                                     : (at[0] >> (8 - kind.depth - bit % 8)) & ((1 << kind.depth) - 1);
      }
      const auto byte = [&](std::uint32_t v) {
        // The division is exact, as 255 is a multiple of 1, 3 and 15: 2-bit grey becomes 0, 85,
        // 170 or 255.
        return static_cast<std::uint8_t>(kind.depth == 16 ? v >> 8 : kind.depth == 8 ? v : v * 255 / ((1 << kind.depth) - 1));
      };
      std::uint8_t rgba[4] = {0, 0, 0, 255};
      if (kind.type == PNG_COLOR_TYPE_PALETTE) {
        // The sample is an index here, so it is looked up as it stands and not scaled to 8 bits.
        const png_color colour = PaletteColour(static_cast<int>(value[0]));
        rgba[0] = colour.red;
        rgba[1] = colour.green;
        rgba[2] = colour.blue;
        // Entries beyond the chunk's list stay opaque. A 2-bit palette has only 4 entries, so its
        // list is cut to 4 opacities; a 4-bit one has all 5.
        if (kind.transparentColour && static_cast<int>(value[0]) < SeeThroughEntries(kind)) rgba[3] = kPaletteAlpha[value[0]];
      } else if (channels <= 2) {
        rgba[0] = rgba[1] = rgba[2] = byte(value[0]);
        if (channels == 2) rgba[3] = byte(value[1]);
      } else {
        for (int c = 0; c < channels; ++c) rgba[c] = byte(value[c]);
      }
      if (transparent) rgba[3] = 0;
      image.rgba.insert(image.rgba.end(), rgba, rgba + 4);
    }
  }
  return image;
}

// The first entry is also the file that RefusesFilesCutShortOrCorrupt damages, and it must stay at
// least 4 x 4 for the plan used there. Widths such as 41 at 2 bits leave padding at the end of
// each row, which must not turn up as pixels.
const std::vector<PngKind> kKinds = {
    {"rgb 8", 37, 29, 8, PNG_COLOR_TYPE_RGB, false, false},
    {"rgba 16", 23, 31, 16, PNG_COLOR_TYPE_RGBA, false, false},
    {"rgb 16 with a transparent colour", 19, 17, 16, PNG_COLOR_TYPE_RGB, false, true},
    {"palette 4 with transparent entries", 33, 21, 4, PNG_COLOR_TYPE_PALETTE, false, true},
    {"palette 8", 17, 13, 8, PNG_COLOR_TYPE_PALETTE, false, false},
    {"grey 2", 41, 9, 2, PNG_COLOR_TYPE_GRAY, false, false},
    {"grey 1", 29, 11, 1, PNG_COLOR_TYPE_GRAY, false, false},
    {"grey 8 with a transparent colour", 15, 15, 8, PNG_COLOR_TYPE_GRAY, false, true},
    {"grey and alpha 16", 21, 19, 16, PNG_COLOR_TYPE_GRAY_ALPHA, false, false},
    {"rgba 8 interlaced", 35, 27, 8, PNG_COLOR_TYPE_RGBA, true, false},
    {"palette 2 interlaced", 13, 7, 2, PNG_COLOR_TYPE_PALETTE, true, true},
    {"one pixel", 1, 1, 8, PNG_COLOR_TYPE_RGB, false, false},
};

TEST(PngPhoto, EveryKindGivesThePixelsItHolds) {
  TempDir dir;
  for (const PngKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WriteFile(dir.File("photo.png"), Png(kind));
    const RgbaImage expected = Expected(kind);
    RgbaImage photo;
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(tools::DecodePhoto(dir.File("photo.png"), {}, &photo, &error)) << error;
    ASSERT_TRUE(tools::ReadImage(dir.File("photo.png"), &image, &error)) << error;
    // Both readers must give the same pixels. The alpha flag is expected to follow the file's
    // format, not whether some pixel is actually see-through.
    for (const RgbaImage* got : {&photo, &image}) {
      ASSERT_EQ(got->width, kind.width);
      ASSERT_EQ(got->height, kind.height);
      EXPECT_EQ(got->rgba, expected.rgba);
      EXPECT_EQ(got->hasAlpha, kind.type == PNG_COLOR_TYPE_RGBA || kind.type == PNG_COLOR_TYPE_GRAY_ALPHA ||
                                   kind.transparentColour);
    }
  }
}

// The photo shrunk as planned while its rows are decoded is the whole photo
// decoded, its part cut out and shrunk.
TEST(PngPhoto, StreamedRowsGiveWhatTheWholeImageGives) {
  struct Plan {
    PixelRect part;  // width 0: the whole photo
    std::int32_t width, height;
  };
  // The plans shrink and enlarge, both for the whole photo and for a part given as x, y, width,
  // height.
  const std::vector<Plan> plans = {{{}, 5, 4}, {{}, 64, 70}, {{2, 3, 9, 5}, 3, 2}, {{1, 0, 4, 7}, 11, 13}};
  TempDir dir;
  for (const PngKind& kind : kKinds) {
    WriteFile(dir.File("photo.png"), Png(kind));
    RgbaImage whole;
    std::string error;
    ASSERT_TRUE(tools::DecodePhoto(dir.File("photo.png"), {}, &whole, &error)) << error;
    for (const Plan& plan : plans) {
      SCOPED_TRACE(std::string(kind.name) + " to " + std::to_string(plan.width) + "x" + std::to_string(plan.height));
      const PixelRect part = plan.part.width == 0 ? PixelRect{0, 0, kind.width, kind.height} : plan.part;
      // Skips parts that reach outside the photo. The 13 x 7 kind misses {2, 3, 9, 5}, which needs
      // 8 rows, but keeps {1, 0, 4, 7}, which ends exactly on its last row.
      if (part.x + part.width > kind.width || part.y + part.height > kind.height) continue;
      tools::PhotoRequest request;
      // Starts at 0, which no kind has as its width, so the later check also fails if the plan is
      // never asked.
      std::int32_t askedWidth = 0;
      request.plan = [&](std::int32_t width, std::int32_t, tools::PhotoShrink* shrink, std::string*) {
        askedWidth = width;
        *shrink = {part, plan.width, plan.height};
        return true;
      };
      RgbaImage streamed;
      ASSERT_TRUE(tools::DecodePhoto(dir.File("photo.png"), request, &streamed, &error)) << error;
      EXPECT_EQ(askedWidth, kind.width);
      RgbaImage cut;
      cut.width = part.width;
      cut.height = part.height;
      for (std::int32_t y = 0; y < part.height; ++y) {
        cut.rgba.insert(cut.rgba.end(), whole.At(part.x, part.y + y), whole.At(part.x, part.y + y) + part.width * 4);
      }
      const UnsetVector<std::uint8_t> rgb = ResampleRgb(cut, plan.width, plan.height);
      ASSERT_EQ(streamed.width, plan.width);
      ASSERT_EQ(streamed.height, plan.height);
      EXPECT_FALSE(streamed.hasAlpha);
      // ResampleRgb gives 3 bytes a pixel and the streamed photo 4, hence the two strides. The
      // streamed alpha must be 255 throughout, even for kinds with transparency.
      for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        ASSERT_EQ(std::memcmp(&streamed.rgba[i * 4], &rgb[i * 3], 3), 0) << "pixel " << i;
        ASSERT_EQ(streamed.rgba[i * 4 + 3], 255);
      }
    }
  }
}

// A PNG whose header says width x height, its pixel data the start of a
// deflate stream and nothing more.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: length, type, data, checksum. The length counts the data alone, while the
  // checksum covers type and data, so start is taken after the length. Valid checksums leave the
  // size as the reason for refusal.
  const auto chunk = [&png](const char* type, std::vector<std::uint8_t> data) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
  };
  std::vector<std::uint8_t> header;
  for (const std::uint32_t side : {width, height}) {
    // Sides are stored high byte first: 70000 becomes 00 01 11 70 in hex.
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  // Depth 8 and colour type 2, which is RGB, then the standard compression and filter methods and
  // no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", {0x78, 0x9C});
  chunk("IEND", {});
  return png;
}

TEST(PngPhoto, RefusesHostileSizesFromTheHeaderAlone) {
  struct Case {
    std::uint32_t width, height;
    const char* photoReason;  // DecodePhoto's
    const char* imageReason;  // ReadImage's
  };
  // The second case has only 140000 pixels, so it tests the limit on width apart from the one on
  // area. A zero side is reported as undecodable, not as too large.
  const std::vector<Case> cases = {
      {100000, 100000, "over the size limit (100000 x 100000 pixels; at most 48 megapixels",
       "the image is 100000x100000, over the limit"},
      {70000, 2, "over the size limit (70000 x 2 pixels; at most 65535 pixels wide)",
       "the image is 70000x2, over the limit"},
      {0, 5, "not a decodable image", "not a decodable image"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Were any row decoded, the missing pixel data would be reported instead.
    WriteFile(dir.File("huge.png"), PngHeaderOnly(c.width, c.height));
    RgbaImage image;
    std::string error;
    EXPECT_FALSE(tools::DecodePhoto(dir.File("huge.png"), {}, &image, &error));
    // Searching backwards from position 0 can match only at the start, so each reason is a
    // required prefix and the rest of the message is free.
    EXPECT_EQ(error.rfind(c.photoReason, 0), 0u) << error;
    EXPECT_FALSE(tools::ReadImage(dir.File("huge.png"), &image, &error));
    EXPECT_EQ(error.rfind(c.imageReason, 0), 0u) << error;
  }
}

TEST(PngPhoto, RefusesFilesCutShortOrCorrupt) {
  const std::vector<std::uint8_t> png = Png(kKinds[0]);
  std::vector<std::uint8_t> corrupt = png;
  corrupt[corrupt.size() / 2] ^= 0x55;  // inside the pixel data: its checksum no longer holds
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"cut in its pixels", {png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)}, "truncated"},
      {"cut before its end chunk", {png.begin(), png.end() - 12}, "truncated"},
      {"corrupt", corrupt, "not a decodable image"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("photo.png"), c.bytes);
    RgbaImage image;
    std::string error;
    tools::PhotoRequest request;
    // The plan needs only the top 4 of 29 rows, while the damage lies further on, so a decoder
    // that stopped once its part was complete would fail this test.
    request.plan = [](std::int32_t, std::int32_t, tools::PhotoShrink* shrink, std::string*) {
      *shrink = {{0, 0, 4, 4}, 2, 2};
      return true;
    };
    EXPECT_FALSE(tools::DecodePhoto(dir.File("photo.png"), request, &image, &error));
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace charveil::testing

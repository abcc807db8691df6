/*
 * Builds image files in memory from RGBA pixels. StoredAs rearranges an upright picture into the
 * layout a camera would save, and JpegWithOrientation then encodes that layout and splices in the
 * matching tag, so a test passes the same orientation to both. Bmp stands apart and writes an
 * uncompressed file from its header fields on. Alpha is dropped in both file formats.
 */
#include "tools/photo_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/jpeg_encode.h"
#include "support/fixtures.h"

namespace charveil::testing {

namespace {

// JPEG segment lengths are big-endian, unlike the little-endian fields inside the EXIF block.
void PutBig16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

RgbaImage StoredAs(const RgbaImage& upright, ExifOrientation orientation) {
  const bool turned = orientation == ExifOrientation::TurnClockwise || orientation == ExifOrientation::TurnAnticlockwise;
  RgbaImage stored;
  // A quarter turn swaps the sides: 48 x 96 upright is stored as 96 x 48.
  stored.width = turned ? upright.height : upright.width;
  stored.height = turned ? upright.width : upright.height;
  stored.rgba.resize(upright.rgba.size());
  for (std::int32_t y = 0; y < stored.height; ++y) {
    for (std::int32_t x = 0; x < stored.width; ++x) {
      // The upright pixel this stored pixel shows once turned.
      std::int32_t ux = x;
      std::int32_t uy = y;
      switch (orientation) {
        case ExifOrientation::Upright:
          break;
        case ExifOrientation::UpsideDown:
          ux = upright.width - 1 - x;
          uy = upright.height - 1 - y;
          break;
        // For 48 x 96 upright, stored pixel (0, 0) takes upright (47, 0), the top right corner,
        // which a clockwise turn carries back there.
        case ExifOrientation::TurnClockwise:  // shown turned a quarter clockwise
          ux = stored.height - 1 - y;
          uy = x;
          break;
        case ExifOrientation::TurnAnticlockwise:
          ux = y;
          uy = stored.width - 1 - x;
          break;
      }
      std::memcpy(&stored.rgba[(static_cast<std::size_t>(y) * stored.width + x) * 4], upright.At(ux, uy), 4);
    }
  }
  return stored;
}

std::vector<std::uint8_t> JpegWithOrientation(const RgbaImage& image, ExifOrientation orientation) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
  const std::vector<std::uint8_t> jpeg = tools::EncodeJpeg(rgb.data(), image.width, image.height, {95, true});
  EXPECT_GT(jpeg.size(), 2u);
  // APP1 "Exif": a little-endian TIFF header and one directory of one
  // entry, the orientation (tag 0x0112, SHORT, count 1).
  std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  PutI32(exif, 8);  // the directory's offset from the TIFF header
  PutI16(exif, 1);  // entries
  PutI16(exif, 0x0112);
  PutI16(exif, 3);
  PutI32(exif, 1);
  PutI16(exif, static_cast<std::int16_t>(orientation));
  PutI16(exif, 0);  // the value's unused half
  PutI32(exif, 0);  // no next directory
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // SOI
  out.push_back(0xFF);
  out.push_back(0xE1);
  // The length counts its own two bytes but not the marker: 32 bytes of EXIF give 34.
  PutBig16(out, static_cast<std::uint16_t>(exif.size() + 2));
  out.insert(out.end(), exif.begin(), exif.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

std::vector<std::uint8_t> Bmp(const RgbaImage& image) {
  // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and a stride of 12.
  const std::int32_t stride = (image.width * 3 + 3) / 4 * 4;
  const std::int32_t pixelBytes = stride * image.height;
  std::vector<std::uint8_t> out = {'B', 'M'};
  PutI32(out, 54 + pixelBytes);
  PutI32(out, 0);
  // 14 bytes of file header plus the 40 of the info header.
  PutI32(out, 54);  // where the pixels start
  PutI32(out, 40);  // BITMAPINFOHEADER
  PutI32(out, image.width);
  PutI32(out, image.height);  // positive: bottom-up
  PutI16(out, 1);
  PutI16(out, 24);
  PutI32(out, 0);  // no compression
  PutI32(out, pixelBytes);
  PutI32(out, 2835);
  PutI32(out, 2835);
  PutI32(out, 0);
  PutI32(out, 0);
  for (std::int32_t y = image.height - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.At(x, y);
      // BMP keeps blue first, so red and blue swap places.
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    out.resize(out.size() + static_cast<std::size_t>(stride - image.width * 3), 0);
  }
  return out;
}

}  // namespace charveil::testing

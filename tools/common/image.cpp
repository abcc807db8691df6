// Reading and writing tool images: PNG read row by row as photos are and
// written through libpng's simplified API, JPEG through the same decoder the
// screensaver uses.
#include "common/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "common/photo_decode.h"
#include "common/png_rows.h"
#include "imaging/binary_file.h"
#include "imaging/jpeg_source.h"
#include "imaging/path_text.h"

namespace charveil::tools {

namespace {

// Turns PNG and JPEG files into RGBA images, writes such images as PNG and shows a back buffer as
// a display would. ReadImage chooses the decoder by the file's first bytes, and both decoders
// apply the caller's ImageLimits and give the same message for an oversized image. Failures return
// false with a reason in *error. WritePng picks the pixel format and leaves the file handling to
// WritePngFile.
std::string SizeOverLimit(std::int64_t width, std::int64_t height, const ImageLimits& limits) {
  return "the image is " + std::to_string(width) + "x" + std::to_string(height) + ", over the limit of " +
         std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight) + " and " +
         std::to_string(limits.maxPixels) + " pixels; nothing was decoded";
}

// The sides and the area are separate limits: under 1024x768 with 786432 pixels, a 1025x700 image
// is refused for its width although its 717500 pixels would fit. The product is formed in 64 bits,
// and only after both sides have passed.
bool WithinLimits(std::int64_t width, std::int64_t height, const ImageLimits& limits) {
  return width <= limits.maxWidth && height <= limits.maxHeight && width * height <= limits.maxPixels;
}

bool ReadPng(std::FILE* file, RgbaImage* image, std::string* error, const ImageLimits& limits) {
  PhotoRows rows(PhotoRequest{}, image);
  bool alpha = false;  // RGBA rows, else RGB
  const PngHeaderCheck check = [&](const PngHeader& header, std::string* refusal) {
    alpha = header.hasAlpha;
    // Zero sides are tested on their own because they would pass WithinLimits.
    if (header.width == 0 || header.height == 0 || !WithinLimits(header.width, header.height, limits)) {
      *refusal = header.width == 0 || header.height == 0 ? "the image is empty"
                                                         : SizeOverLimit(header.width, header.height, limits);
      return false;
    }
    return rows.Begin(header.width, header.height, header.hasAlpha, refusal);
  };
  // Uses the alpha flag that the header check stored, so the check has to run before the first row
  // arrives.
  const PngRowSink sink = [&](const std::uint8_t* row) { rows.AddRow(row, alpha ? 4 : 3, alpha); };
  return ReadPngRows(file, FileSize(file), check, sink, error);
}

bool ReadJpeg(std::FILE* file, const std::filesystem::path& path, RgbaImage* image, std::string* error,
              const ImageLimits& limits) {
  const std::int64_t size = FileSize(file);
  // The length is handed to the decoder as a signed 32-bit number, hence the upper bound.
  if (size <= 0 || size > 0x7FFFFFFF) {
    *error = "cannot read the file";
    return false;
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (std::fread(data.data(), 1, data.size(), file) != data.size()) {
    *error = "cannot read the file";
    return false;
  }
  OBitmap bitmap;
  // Carries data both ways: the limits go in, and after a failure the refusal and the image's size
  // are read back for the message.
  JpegChecks checks;
  checks.maxWidth = limits.maxWidth;
  checks.maxHeight = limits.maxHeight;
  checks.maxPixels = limits.maxPixels;
  checks.refuseTruncated = true;
  if (!bitmap.DecodeJpeg(data.data(), static_cast<std::int32_t>(data.size()), PrintablePath(path).c_str(), &checks) ||
      bitmap.store->pixels == nullptr) {
    // Size and truncation get fuller messages, while another refusal is itself the text. A null
    // refusal means the decoder failed without naming a reason.
    if (checks.refusal == kJpegRefusedSize) {
      *error = SizeOverLimit(checks.width, checks.height, limits);
    } else if (checks.refusal == kJpegRefusedTruncated) {
      *error = "the JPEG stream is truncated (it ends before its image does)";
    } else if (checks.refusal != nullptr) {
      *error = checks.refusal;
    } else {
      *error = "not a decodable JPEG stream";
    }
    return false;
  }
  *image = FromBitmap(bitmap);
  return true;
}

bool WritePngFile(const std::filesystem::path& path, png_image* png, const std::uint8_t* pixels, std::string* error) {
  std::FILE* file = OpenFile(path, "wb");
  if (file == nullptr) {
    *error = "cannot create the file";
    return false;
  }
  const bool written = png_image_write_to_stdio(png, file, 0, pixels, 0, nullptr) != 0;
  // Closed whether or not the write succeeded, and its result matters: buffered bytes may reach
  // the disk only here, so a full disk can first show up at this point.
  const bool closed = std::fclose(file) == 0;
  if (!written) {
    *error = png->message;
    return false;
  }
  if (!closed) {
    *error = "cannot write the file";
    return false;
  }
  return true;
}

}  // namespace

bool ReadImage(const std::filesystem::path& path, RgbaImage* image, std::string* error, const ImageLimits& limits) {
  const OwnedFile file = OpenForReading(path, error);
  if (file == nullptr) return false;
  unsigned char magic[8] = {};
  const std::size_t got = std::fread(magic, 1, sizeof magic, file.get());
  if (got == 0) {
    *error = "the file is empty";
    return false;
  }
  // The decoders read the stream from its start, so the signature bytes must be given back.
  std::rewind(file.get());
  // The PNG signature needs all 8 bytes. A shorter file can still match the 2-byte JPEG start.
  if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) return ReadPng(file.get(), image, error, limits);
  if (got >= 2 && magic[0] == 0xFF && magic[1] == 0xD8) return ReadJpeg(file.get(), path, image, error, limits);
  *error = "unknown image format (expected PNG or JPEG)";
  return false;
}

bool WritePng(const std::filesystem::path& path, const RgbaImage& image, std::string* error) {
  png_image png;
  // libpng requires the opaque pointer to be null before a write, and the clearing sees to that.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (image.hasAlpha) return WritePngFile(path, &png, image.rgba.data(), error);
  // Opaque images are written as RGB, a third smaller.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  // i steps over 4 source bytes and j over 3, dropping alpha: the second pixel's bytes 4..6 land
  // at 3..5.
  for (std::size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) std::memcpy(&rgb[j], &image.rgba[i], 3);
  png.format = PNG_FORMAT_RGB;
  return WritePngFile(path, &png, rgb.data(), error);
}

RgbaImage OnDisplay(const RgbaImage& screen, std::int32_t scale, std::int32_t width, std::int32_t height) {
  RgbaImage display;
  display.width = width;
  display.height = height;
  display.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // The border is opaque black. The copy below moves only three bytes a pixel, so this alpha stays
  // in place.
  for (std::size_t i = 3; i < display.rgba.size(); i += 4) display.rgba[i] = 255;
  // An 800x600 screen at scale 2 on a 1920x1080 display gives left = (1920 - 1600) / 2 = 160 and
  // top = (1080 - 1200) / 2 = -60. It gets side borders and loses 60 rows at the top and at the
  // bottom.
  const std::int32_t left = (width - screen.width * scale) / 2;
  const std::int32_t top = (height - screen.height * scale) / 2;
  for (std::int32_t y = 0; y < screen.height * scale; ++y) {
    for (std::int32_t x = 0; x < screen.width * scale; ++x) {
      const std::int32_t toX = left + x;
      const std::int32_t toY = top + y;
      // Offsets are negative when the enlarged screen exceeds the display, so pixels outside are
      // skipped rather than written beyond the buffer.
      if (toX < 0 || toY < 0 || toX >= width || toY >= height) continue;
      // Integer division repeats each source pixel as a scale x scale block: at scale 2, x of 0
      // and 1 both read column 0.
      std::memcpy(&display.rgba[(static_cast<std::size_t>(toY) * width + toX) * 4], screen.At(x / scale, y / scale), 3);
    }
  }
  return display;
}

}  // namespace charveil::tools

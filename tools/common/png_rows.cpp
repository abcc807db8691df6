// libpng's progressive row reading behind an error trap: libpng reports a
// fault by longjmp, so everything the trapped part changes lives in the
// Reading object, outside the jumped-over frames.
#include "common/png_rows.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace charveil::tools {

namespace {

constexpr const char* kTruncated = "truncated (the file ends before the image does)";

struct Reading {
  std::FILE* file = nullptr;
  std::int64_t left = 0;  // bytes the read may still take
  bool cut = false;       // the file ended before libpng was done
  std::string message;    // libpng's reason for the fault
  PngHeader header;
  std::vector<png_byte> row;    // one row, for files read row by row
  std::vector<png_byte> whole;  // the whole image, for interlaced files
  std::vector<png_bytep> rows;
};

void ReadBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (static_cast<std::int64_t>(count) > reading->left ||
      std::fread(data, 1, count, reading->file) != count) {
    reading->cut = true;
    png_error(png, "the file ends");
  }
  reading->left -= static_cast<std::int64_t>(count);
}

void OnError(png_structp png, png_const_charp message) {
  auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
  reading->message = message != nullptr ? message : "";
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngFree {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngFree() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// The transforms that make every kind of PNG 8-bit RGB rows, RGBA where it
// has alpha.
void AskForRgb(png_structp png, png_infop info) {
  const png_byte type = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
}

// The trapped part: every libpng call that may fail. Returns 0 when done,
// 1 after a fault (reason in reading), 2 when `check` refused.
int ReadTrapped(png_structp png, png_infop info, Reading& reading, const PngHeaderCheck& check,
                const PngRowSink& sink, std::string* error) {
  if (setjmp(png_jmpbuf(png)) != 0) return 1;
  png_set_read_fn(png, &reading, ReadBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const png_byte type = png_get_color_type(png, info);
  reading.header.width = static_cast<std::int32_t>(std::min<png_uint_32>(width, INT32_MAX));
  reading.header.height = static_cast<std::int32_t>(std::min<png_uint_32>(height, INT32_MAX));
  reading.header.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  reading.header.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (!check(reading.header, error)) return 2;
  AskForRgb(png, info);
  png_read_update_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(reading.header.width) * (reading.header.hasAlpha ? 4 : 3);
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
  if (reading.header.interlaced) {
    reading.whole.resize(rowBytes * static_cast<std::size_t>(reading.header.height));
    reading.rows.resize(static_cast<std::size_t>(reading.header.height));
    for (std::size_t y = 0; y < reading.rows.size(); ++y) reading.rows[y] = reading.whole.data() + y * rowBytes;
    png_read_image(png, reading.rows.data());
    for (png_bytep row : reading.rows) sink(row);
  } else {
    reading.row.resize(rowBytes);
    for (std::int32_t y = 0; y < reading.header.height; ++y) {
      png_read_row(png, reading.row.data(), nullptr);
      sink(reading.row.data());
    }
  }
  // To the end chunk, so a file cut after its pixels is found out too.
  png_read_end(png, nullptr);
  return 0;
}

}  // namespace

bool ReadPngRows(std::FILE* file, std::int64_t size, const PngHeaderCheck& check, const PngRowSink& sink,
                 std::string* error) {
  Reading reading;
  reading.file = file;
  reading.left = size;
  PngFree owned;
  owned.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, OnError, OnWarning);
  if (owned.png != nullptr) owned.info = png_create_info_struct(owned.png);
  if (owned.info == nullptr) {
    *error = "cannot start the PNG decoder";
    return false;
  }
  // Chunks libpng does not need are not kept (a text chunk may be large).
  png_set_keep_unknown_chunks(owned.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  switch (ReadTrapped(owned.png, owned.info, reading, check, sink, error)) {
    case 0: return true;
    case 2: return false;
    default: break;
  }
  *error = reading.cut ? kTruncated : "not a decodable image (" + reading.message + ")";
  return false;
}

}  // namespace charveil::tools

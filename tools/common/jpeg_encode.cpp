// libjpeg compression into memory, with the library calls kept in a
// function that holds no C++ objects so that the error longjmp is safe.
#include "common/jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace charveil::tools {

namespace {

// Compresses raw pixel rows into a JPEG stream in memory. EncodeJpeg checks its input, calls
// Compress and copies the malloc'd result into a vector. libjpeg reports fatal errors through a
// callback that must not return, so EncodeErrorExit jumps back into Compress, which cleans up and
// returns false.
struct EncodeTrap {
  // Must stay the first member: EncodeErrorExit gets a pointer to the manager and casts it to the
  // whole trap.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void EncodeErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<EncodeTrap*>(info->err)->jump, 1);
}

// Returns a malloc'd stream in *out (caller frees), or false. The library's objects are the caller's: a
// local object changed after setjmp would hold no determinate value once the error routine jumps back.
bool Compress(jpeg_compress_struct& info, EncodeTrap& trap, const std::uint8_t* pixels, std::int32_t width,
              std::int32_t height, const JpegOptions& options, unsigned char** out, unsigned long* outSize) {
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = EncodeErrorExit;
  *out = nullptr;
  *outSize = 0;
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&info);
    std::free(*out);
    *out = nullptr;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  int components = 3;
  switch (options.color) {
    case JpegColor::Rgb:
      info.in_color_space = JCS_RGB;
      break;
    case JpegColor::Grey:
      info.in_color_space = JCS_GRAYSCALE;
      components = 1;
      break;
    case JpegColor::Cmyk:
      info.in_color_space = JCS_CMYK;
      components = 4;
      break;
  }
  info.input_components = components;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.fullChroma) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&info, TRUE);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                     const JpegOptions& options) {
  if (pixels == nullptr || width <= 0 || height <= 0 || width > 65500 || height > 65500) return {};
  unsigned char* stream = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct info{};
  EncodeTrap trap{};
  if (!Compress(info, trap, pixels, width, height, options, &stream, &size)) return {};
  std::vector<std::uint8_t> result(stream, stream + size);
  std::free(stream);
  return result;
}

}  // namespace charveil::tools

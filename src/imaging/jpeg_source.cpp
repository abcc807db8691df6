// libjpeg source manager, error routine and the decoding sequence.
//
// Every library call between setjmp and the end of the decoding runs in
// frames holding no C++ object with a destructor, so the error longjmp
// skips nothing that needs cleaning up.
#include "imaging/jpeg_source.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace charveil {

namespace {

JpegSource* SourceOf(j_decompress_ptr decompressor) { return reinterpret_cast<JpegSource*>(decompressor->src); }

void InitSource(j_decompress_ptr decompressor) { SourceOf(decompressor)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr decompressor) {
  JpegSource* source = SourceOf(decompressor);
  std::size_t count = 0;
  if (source->memoryLength != 0) {
    const std::int32_t left = source->memoryLength - source->memoryPosition;
    count = static_cast<std::size_t>(left < kJpegBlockBytes ? left : kJpegBlockBytes);
    std::memcpy(source->buffer, source->memoryData + source->memoryPosition, count);
    source->memoryPosition += static_cast<std::int32_t>(count);
  } else {
    count = std::fread(source->buffer, 1, kJpegBlockBytes, source->file);
  }
  if (count == 0) {
    if (source->startOfFile) ERREXIT(decompressor, JERR_INPUT_EMPTY);
    // A stream cut short still ends cleanly: hand the library an end-of-image marker.
    WARNMS(decompressor, JWRN_JPEG_EOF);
    source->truncated = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = count;
  source->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* pub = decompressor->src;
  while (static_cast<unsigned long>(count) > pub->bytes_in_buffer) {
    count -= static_cast<long>(pub->bytes_in_buffer);
    FillInputBuffer(decompressor);
  }
  pub->next_input_byte += count;
  pub->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// Gives the decompressor its source record (allocating it on first use)
// with the routines installed and the input position cleared.
JpegSource* PrepareSource(j_decompress_ptr decompressor) {
  if (decompressor->src == nullptr) {
    auto* source = static_cast<JpegSource*>((*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->buffer = static_cast<JOCTET*>((*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, kJpegBlockBytes));
    decompressor->src = &source->pub;
  }
  JpegSource* source = SourceOf(decompressor);
  source->pub.init_source = InitSource;
  source->pub.fill_input_buffer = FillInputBuffer;
  source->pub.skip_input_data = SkipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TermSource;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->startOfFile = true;
  source->file = nullptr;
  source->memoryLength = 0;
  source->memoryData = nullptr;
  source->memoryPosition = 0;
  source->truncated = false;
  return source;
}

}  // namespace

void AttachFileSource(j_decompress_ptr decompressor, std::FILE* file) { PrepareSource(decompressor)->file = file; }

void AttachMemorySource(j_decompress_ptr decompressor, const std::uint8_t* data, std::int32_t length) {
  JpegSource* source = PrepareSource(decompressor);
  source->memoryLength = length;
  source->memoryData = data;
}

void JpegOutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  const char* name = reinterpret_cast<JpegErrorTrap*>(info->err)->name;
  if (name != nullptr) {
    std::fprintf(stderr, "%s: %s\n", name, text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

void JpegErrorExit(j_common_ptr info) {
  (*info->err->output_message)(info);
  std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

namespace {

// The decoding itself, with the library's objects in the caller's frame: a local object changed after
// setjmp would hold no determinate value once the error routine jumps back here.
bool Decode(jpeg_decompress_struct& info, JpegErrorTrap& trap, const JpegInput& input, const JpegSink& sink,
            JpegChecks& checks) {
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  if (input.file != nullptr) {
    AttachFileSource(&info, input.file);
  } else {
    AttachMemorySource(&info, input.data, input.length);
  }
  jpeg_read_header(&info, TRUE);
  checks.width = static_cast<std::int32_t>(info.image_width);
  checks.height = static_cast<std::int32_t>(info.image_height);
  // With the default parameters the output has the frame's size.
  if (info.image_width > static_cast<JDIMENSION>(std::min(checks.maxWidth, kJpegMaxSide)) ||
      info.image_height > static_cast<JDIMENSION>(std::min(checks.maxHeight, kJpegMaxSide)) ||
      std::int64_t{info.image_width} * info.image_height > std::min(checks.maxPixels, kJpegMaxPixels)) {
    checks.refusal = kJpegRefusedSize;
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    checks.refusal = kJpegRefusedCmyk;
    jpeg_destroy_decompress(&info);
    return false;
  }
  // The library converts grey to RGB itself; other colour spaces keep
  // their default output and are judged by the component count below.
  if (info.jpeg_color_space == JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3 ||
      !sink.prepare(sink.context, static_cast<std::int32_t>(info.output_width),
                    static_cast<std::int32_t>(info.output_height))) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * 3, 1);
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<std::int32_t>(info.output_scanline);
    // The source never suspends, so anything but one line is a library
    // fault; finishing then raises the library's own "too few lines" error.
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    sink.line(sink.context, row[0], y);
  }
  jpeg_finish_decompress(&info);
  const bool truncated = SourceOf(&info)->truncated;
  jpeg_destroy_decompress(&info);
  if (truncated && checks.refuseTruncated) {
    checks.refusal = kJpegRefusedTruncated;
    return false;
  }
  return true;
}

}  // namespace

bool DecodeJpegSequence(const JpegInput& input, const JpegSink& sink) {
  // Memory mode needs a block of at least one byte: a zero length would mean
  // file mode without a file.
  if (input.file == nullptr && (input.data == nullptr || input.length <= 0)) return false;
  jpeg_decompress_struct info{};
  JpegErrorTrap trap;
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = JpegErrorExit;
  trap.manager.output_message = JpegOutputMessage;
  trap.name = input.name;
  JpegChecks defaults;
  return Decode(info, trap, input, sink, input.checks != nullptr ? *input.checks : defaults);
}

}  // namespace charveil

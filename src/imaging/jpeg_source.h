// JPEG decoding machinery shared by surfaces and picture files: the error
// trap, the program's source manager, and the decoding sequence.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace charveil {

// The standard error manager followed by the jump point its error routine
// returns to. The decompressor's `err` points at `manager`, so the routine
// reaches `jump` from the decompressor.
struct JpegErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  const char* name = nullptr;  // the file the library's messages are about, when known
};

// Source manager reading 4096-byte blocks from an open file (from its
// current position) or from a memory block. Allocated from the
// decompressor's permanent pool on first attachment and reused afterwards.
struct JpegSource {
  jpeg_source_mgr pub;
  std::FILE* file;                  // not owned; null in memory mode
  JOCTET* buffer;                   // kJpegBlockBytes bytes
  bool startOfFile;                 // true until a fill has delivered data
  std::int32_t memoryLength;        // 0 selects file mode
  const JOCTET* memoryData;         // not owned
  std::int32_t memoryPosition;      // bytes of the block already delivered
  bool truncated;                   // the stream ended early and an end marker was made up
};

inline constexpr std::int32_t kJpegBlockBytes = 4096;
// Streams wider or taller than this, or with more pixels than
// kJpegMaxPixels, are refused before any surface is made: a few bytes of
// frame header could otherwise ask for gigabytes.
inline constexpr std::int32_t kJpegMaxSide = 16384;
inline constexpr std::int64_t kJpegMaxPixels = std::int64_t{64} * 1024 * 1024;

void AttachFileSource(j_decompress_ptr decompressor, std::FILE* file);
// length must be above 0: a zero length would mean file mode without a file.
void AttachMemorySource(j_decompress_ptr decompressor, const std::uint8_t* data, std::int32_t length);

// error_exit of the trap: prints the library's message, then jumps back to
// the trap's jump point with the value 1.
[[noreturn]] void JpegErrorExit(j_common_ptr info);
// output_message of the trap: the library's message (error or warning) on
// stderr, after the trap's file name when it has one.
void JpegOutputMessage(j_common_ptr info);

// What a caller may ask of a decoding sequence beyond the pixels: tighter
// size limits, a truncated stream refused rather than completed in grey, and
// why the stream was refused.
struct JpegChecks {
  std::int32_t maxWidth = kJpegMaxSide;
  std::int32_t maxHeight = kJpegMaxSide;
  std::int64_t maxPixels = kJpegMaxPixels;
  bool refuseTruncated = false;
  // Set by the sequence: the size in the header once it is read, and for a
  // refusal of the sequence's own, what it was.
  std::int32_t width = 0;
  std::int32_t height = 0;
  const char* refusal = nullptr;
};

// Where a decoding sequence reads: `file` when it is not null, otherwise the
// memory block `data` of `length` bytes (length > 0). `name`, when given,
// begins the library's messages on stderr, which name no file of their own.
struct JpegInput {
  std::FILE* file = nullptr;
  const std::uint8_t* data = nullptr;
  std::int32_t length = 0;
  const char* name = nullptr;
  JpegChecks* checks = nullptr;
};

// Refusals are told apart by address: arrays, so that each is one object in
// every translation unit (equal string literals need not share an address).
inline constexpr char kJpegRefusedCmyk[] = "a CMYK JPEG, which is not supported";
inline constexpr char kJpegRefusedSize[] = "image size over the limit";
inline constexpr char kJpegRefusedTruncated[] = "truncated JPEG";

// The caller's side of a decoding sequence. Plain function pointers: they
// run inside the region a library error may jump across, so neither may
// leave a C++ object with a destructor alive across a library call.
struct JpegSink {
  // Called once, after decompression has started, with the output size
  // (1..kJpegMaxSide each way, at most kJpegMaxPixels in all); false ends
  // the sequence with failure.
  bool (*prepare)(void* context, std::int32_t width, std::int32_t height);
  // Called for scan line y (0 = top): width pixels of 3 bytes R, G, B.
  void (*line)(void* context, const std::uint8_t* rgb, std::int32_t y);
  void* context;
};

// Runs the whole decoding sequence: trap, decompressor, source, header,
// start, one reused row buffer, every scan line handed to the sink, finish.
// Greyscale streams are asked for RGB output (grey R = G = B); any stream
// whose output is not three components is refused before `prepare`, as is
// one wider or taller than kJpegMaxSide or larger than kJpegMaxPixels. A
// fatal library error prints the library's message to stderr and gives false.
bool DecodeJpegSequence(const JpegInput& input, const JpegSink& sink);

}  // namespace charveil

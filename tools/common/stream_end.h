// Whether a JPEG, PNG, WebP or HEIF stream runs to its end: decoders turn a
// cut-off file into a picture with a grey or missing part without an error,
// so the photo decoder follows the stream's structure to its end itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace charveil::tools {

// Fed the file's bytes in order, in pieces of any size. A JPEG is followed
// marker by marker (skipping each segment, and the entropy-coded data of
// each scan, progressive ones included) to the end of image; a PNG chunk by
// chunk to IEND; a WebP to the size its RIFF header gives; a HEIF box by
// box, to the end of a box after the media data. Bytes after a JPEG's or PNG's end are allowed, as decoders allow
// them.
class StreamEndFinder {
 public:
  void Feed(const std::uint8_t* bytes, std::size_t size);
  // The bytes fed so far make a whole stream. False for other formats.
  bool Ended() const { return state_ == State::Ended || (state_ == State::HeifBox && have_ == 0 && sawMediaData_); }
  // The bytes fed so far are a well-formed start of one of those formats, so
  // a stream that has not Ended was cut off.
  bool Following() const { return state_ != State::Start && state_ != State::Other; }

 private:
  enum class State {
    Start,         // the first bytes tell the format
    PngChunk,      // reading a chunk's length and type
    HeifBox,       // reading a box's size and type
    JpegMarker,    // expecting 0xFF and a marker code
    JpegLength,    // reading a segment's two length bytes
    JpegEntropy,   // in a scan's coded data
    Skip,          // skipping skip_ bytes, then back to next_
    Ended,
    Other,         // not JPEG or PNG, or broken
  };
  void Step(std::uint8_t byte);
  void JpegMarkerCode(std::uint8_t code);
  // With have_ bytes of a HEIF box header in header_: once whole, skips the box.
  void BoxHeader();

  State state_ = State::Start;
  State next_ = State::Other;
  std::uint64_t skip_ = 0;
  std::uint8_t header_[16] = {};
  std::size_t have_ = 0;  // bytes of header_ read in the current state
  bool inScan_ = false;   // the segment being skipped is a scan header
  bool afterFf_ = false;  // in coded data, the last byte was 0xFF
  bool sawMediaData_ = false;  // a HEIF's mdat box has begun
};

}  // namespace charveil::tools

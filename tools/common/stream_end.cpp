// Following JPEG markers and PNG chunks to the end of the stream.
#include "common/stream_end.h"

#include <cstring>

namespace charveil::tools {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

void StreamEndFinder::Feed(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && state_ != State::Ended && state_ != State::Other; ++i) {
    if (state_ == State::Skip) {
      // Whole runs of skipped bytes at once.
      const std::uint64_t run = skip_ < size - i ? skip_ : size - i;
      skip_ -= run;
      i += run - 1;
      if (skip_ == 0) state_ = next_;
      continue;
    }
    if (state_ == State::JpegEntropy && !afterFf_) {
      // Coded data up to its next 0xFF changes nothing: found at once.
      const void* mark = std::memchr(bytes + i, 0xFF, size - i);
      if (mark == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - bytes);
    }
    Step(bytes[i]);
  }
}

void StreamEndFinder::Step(std::uint8_t byte) {
  switch (state_) {
    case State::Start:
      header_[have_++] = byte;
      // The signatures are tested at 2, 8 and 12 bytes as header_ fills, so a file shorter than
      // its signature stays in Start and counts as neither Following nor Ended.
      if (have_ == 2 && header_[0] == 0xFF && header_[1] == 0xD8) {
        state_ = State::JpegMarker;
        have_ = 0;
      } else if (have_ == 8 && std::memcmp(header_, kPngSignature, 8) == 0) {
        state_ = State::PngChunk;
        have_ = 0;
      } else if (have_ == 8 && std::memcmp(header_ + 4, "ftyp", 4) == 0) {
        // The first box's header is read: skip the rest of it.
        state_ = State::HeifBox;
        // have_ stays at 8 here because BoxHeader reads those same bytes as the size and type of
        // the first box.
        BoxHeader();
      } else if (have_ == 12) {
        if (std::memcmp(header_, "RIFF", 4) == 0 && std::memcmp(header_ + 8, "WEBP", 4) == 0) {
          const std::uint64_t size = header_[4] | (header_[5] << 8) | (header_[6] << 16) |
                                     (std::uint64_t{header_[7]} << 24);
          skip_ = size < 4 ? 0 : size - 4;  // the size counts "WEBP"
          next_ = State::Ended;
          state_ = size < 4 ? State::Other : skip_ == 0 ? State::Ended : State::Skip;
        } else {
          state_ = State::Other;
        }
        have_ = 0;
      }
      break;
    case State::HeifBox:
      header_[have_++] = byte;
      BoxHeader();
      break;
    case State::PngChunk:
      header_[have_++] = byte;
      if (have_ == 8) {
        have_ = 0;
        const std::uint64_t length = (std::uint64_t{header_[0]} << 24) | (header_[1] << 16) | (header_[2] << 8) |
                                     header_[3];
        skip_ = length + 4;  // the data and the CRC
        // IEND leads to Ended only through Skip, so a file cut inside the final CRC is still
        // unfinished.
        next_ = std::memcmp(header_ + 4, "IEND", 4) == 0 ? State::Ended : State::PngChunk;
        state_ = State::Skip;
      }
      break;
    case State::JpegMarker:
      if (have_ == 0) {
        if (byte != 0xFF) {
          state_ = State::Other;
          break;
        }
        have_ = 1;
      } else if (byte != 0xFF) {  // 0xFF repeated is fill
        have_ = 0;
        JpegMarkerCode(byte);
      }
      break;
    case State::JpegLength:
      header_[have_++] = byte;
      if (have_ == 2) {
        have_ = 0;
        const std::uint32_t length = (header_[0] << 8) | header_[1];
        if (length < 2) {
          state_ = State::Other;
          break;
        }
        // A scan header is followed by coded data, any other segment by another marker.
        next_ = inScan_ ? State::JpegEntropy : State::JpegMarker;
        // The length counts its own two bytes: 00 10 is 16, leaving 14 to skip.
        skip_ = length - 2;
        state_ = skip_ == 0 ? next_ : State::Skip;
        afterFf_ = false;
      }
      break;
    case State::JpegEntropy:
      // Coded data has no length, so it is searched for an 0xFF followed by a real marker code. A
      // repeated 0xFF leaves afterFf_ set, as the code may still follow.
      if (!afterFf_) {
        afterFf_ = byte == 0xFF;
      } else if (byte == 0x00 || (byte >= 0xD0 && byte <= 0xD7)) {
        afterFf_ = false;  // a stuffed 0xFF or a restart marker: the scan goes on
      } else if (byte != 0xFF) {
        afterFf_ = false;
        JpegMarkerCode(byte);
      }
      break;
    case State::Skip:
    case State::Ended:
    case State::Other:
      break;
  }
}

void StreamEndFinder::BoxHeader() {
  // Called after every header byte, it returns with have_ untouched until 8 bytes are in, or 16
  // when the size is 64-bit.
  if (have_ < 8) return;
  const std::uint64_t size = (std::uint64_t{header_[0]} << 24) | (header_[1] << 16) | (header_[2] << 8) | header_[3];
  std::uint64_t headerSize = 8;
  std::uint64_t boxSize = size;
  if (size == 1) {  // a 64-bit size follows the type
    if (have_ < 16) return;
    boxSize = 0;
    for (std::size_t i = 8; i < 16; ++i) boxSize = (boxSize << 8) | header_[i];
    headerSize = 16;
  } else if (size == 0) {  // the box runs to the end of the file: nothing left to check
    state_ = State::Ended;
    return;
  }
  have_ = 0;
  // Set when the header is read, not when the data ends: Ended() also requires the HeifBox state
  // with have_ at 0, which returns only after the box has been skipped.
  if (std::memcmp(header_ + 4, "mdat", 4) == 0) sawMediaData_ = true;
  // A box smaller than its own header is broken, and the subtraction below would wrap around.
  if (boxSize < headerSize) {
    state_ = State::Other;
    return;
  }
  skip_ = boxSize - headerSize;
  next_ = State::HeifBox;
  state_ = skip_ == 0 ? State::HeifBox : State::Skip;
}

void StreamEndFinder::JpegMarkerCode(std::uint8_t code) {
  if (code == 0xD9) {
    state_ = State::Ended;
  } else if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
    state_ = State::JpegMarker;  // markers without a segment
  } else {
    // Set afresh for each segment, so tables between the scans of a progressive JPEG lead back to
    // JpegMarker and the next 0xDA to coded data again.
    inScan_ = code == 0xDA;
    state_ = State::JpegLength;
  }
}

}  // namespace charveil::tools

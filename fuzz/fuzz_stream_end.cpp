// The stream-end follower: fed whole and fed in pieces of sizes the input
// chooses, it comes to the same verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/stream_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the piece size, the rest is the stream.
  const std::size_t piece = data[0] % 17 + 1;
  ++data;
  --size;
  charveil::tools::StreamEndFinder whole;
  whole.Feed(data, size);
  charveil::tools::StreamEndFinder pieces;
  for (std::size_t at = 0; at < size; at += piece) pieces.Feed(data + at, size - at < piece ? size - at : piece);
  if (whole.Ended() != pieces.Ended() || whole.Following() != pieces.Following()) std::abort();
  return 0;
}

// StreamEndFinder: whole streams end, cut ones do not, however they are fed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stream_end.h"

namespace charveil::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A JPEG's structure without real image data: an APP1 holding an end
// marker (as an embedded thumbnail does), two scans with stuffed bytes and
// restart markers, a table between them (as in progressive files), the end.
Bytes Jpeg() {
  return {0xFF, 0xD8,                                      // SOI
          0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD8, 0x00, 0x00, 0xFF, 0xD9,  // APP1 with SOI, EOI inside
          0xFF, 0xC2, 0x00, 0x04, 0x01, 0x02,              // SOF2
          0xFF, 0xDA, 0x00, 0x03, 0x01,                    // SOS
          0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56,        // coded data, a stuffed 0xFF, RST0
          0xFF, 0xFF, 0xC4, 0x00, 0x02,                    // fill, then DHT with no table
          0xFF, 0xDA, 0x00, 0x03, 0x01, 0x78, 0x9A,        // SOS, data
          0xFF, 0xD9};                                     // EOI
}

Bytes PngChunk(const std::string& type, std::size_t length) {
  Bytes out = {0, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  const Bytes name = Text(type);
  out.insert(out.end(), name.begin(), name.end());
  out.resize(out.size() + length + 4, 0xAB);  // data and CRC
  return out;
}

Bytes Png() {
  return Join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PngChunk("IHDR", 13), PngChunk("IDAT", 300),
               PngChunk("IEND", 0)});
}

Bytes WebP() { return Join({Text("RIFF"), {12, 0, 0, 0}, Text("WEBP"), Text("VP8L"), {0, 0, 0, 0}}); }

Bytes Heif() {
  return Join({{0, 0, 0, 16}, Text("ftypheic"), Text("mif1"),  // ftyp, 16 bytes
               {0, 0, 0, 12}, Text("meta"), {1, 2, 3, 4},
               {0, 0, 0, 1}, Text("mdat"), {0, 0, 0, 0, 0, 0, 0, 20}, {9, 9, 9, 9}});  // 64-bit size
}

bool Ends(const Bytes& bytes, std::size_t piece) {
  tools::StreamEndFinder finder;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    finder.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return finder.Ended();
}

TEST(StreamEnd, WholeStreamsEndAndCutOnesDoNot) {
  struct Case {
    const char* name;
    Bytes whole;
    bool trailingAllowed;
  };
  const std::vector<Case> cases = {
      {"jpeg", Jpeg(), true}, {"png", Png(), true}, {"webp", WebP(), false}, {"heif", Heif(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(piece);
      EXPECT_TRUE(Ends(c.whole, piece));
      for (std::size_t length = 0; length < c.whole.size(); ++length) {
        EXPECT_FALSE(Ends(Bytes(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(length)), piece))
            << "cut to " << length;
      }
    }
    if (c.trailingAllowed) {
      EXPECT_TRUE(Ends(Join({c.whole, {0, 0, 0xFF}}), 5));
    }
  }
}

TEST(StreamEnd, OtherAndBrokenStreamsDoNotEnd) {
  const std::vector<Bytes> cases = {
      {},
      Text("GIF89a whatever follows"),
      {0xFF, 0xD8, 0x00, 0xFF, 0xD9},                          // no marker where one belongs
      {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xD9},         // a segment length below 2
      Join({Text("RIFF"), {2, 0, 0, 0}, Text("WEBP")}),        // a size short of its own header
      Join({{0, 0, 0, 4}, Text("ftypheic")}),                  // a box shorter than its header
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(Ends(cases[i], 2)) << i;
}

}  // namespace
}  // namespace charveil::testing

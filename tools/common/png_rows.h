// PNG files read row by row through libpng as 8-bit RGB or RGBA: the one
// way the tools read a PNG, whole into an image or streamed to a consumer of
// rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace charveil::tools {

struct PngHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool hasAlpha = false;    // an alpha channel or a transparent colour
  bool interlaced = false;  // its rows come whole only once the last pass is read, so it is held whole
};

// Called once the header is read, before any pixel is decoded or any memory
// is taken for them; false (with a reason in *error) stops the read.
using PngHeaderCheck = std::function<bool(const PngHeader& header, std::string* error)>;
// Called for every row top-down: header.width pixels, RGBA when
// header.hasAlpha, else RGB; valid until the next call.
using PngRowSink = std::function<void(const std::uint8_t* row)>;

// Reads the PNG in `file` from its current position, at most `size` bytes
// of it (a file on a network share may go on for ever), to its end chunk:
// 16-bit samples keep their high byte, palettes and grey become RGB, and
// alpha channels and transparent colours RGBA. `check` applies the caller's limits (libpng's own
// cap a side at 10^6). False with a one-line reason: refused by `check`,
// truncated, or not a decodable PNG.
bool ReadPngRows(std::FILE* file, std::int64_t size, const PngHeaderCheck& check, const PngRowSink& sink,
                 std::string* error);

}  // namespace charveil::tools

// Writer of picture files: header, glyph codes and the JPEG colour plane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/picture_content.h"

namespace charveil::tools {

// Appends the 10-byte header. The sizes are written as given, so tests can
// make files with sizes a reader must refuse.
void AppendPictureHeader(std::vector<std::uint8_t>& out, std::uint8_t kind, std::int16_t extraWord1,
                         std::int16_t extraWord2, std::int16_t width, std::int16_t height);

// The whole file: header, glyph codes, then the colours as a 4:4:4 JPEG at
// `quality`. Returns an empty vector and a one-line reason in *error when
// the sizes are out of range or do not match, or encoding fails.
std::vector<std::uint8_t> BuildPictureFile(const PictureContent& content, int quality, std::string* error);

}  // namespace charveil::tools

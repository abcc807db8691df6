// Writers of the data files a show directory holds, for the app tests.
#pragma once

#include <cstdint>
#include <string>

#include "clip/clip_key.h"

namespace charveil::testing {

// A font of 8 x 12 glyphs in which every glyph has ink.
void WriteShowFont(const std::string& path);
// A picture of columns x rows cells, each with a visible glyph and a bright
// colour.
void WriteShowPicture(const std::string& path, std::int32_t columns, std::int32_t rows);
// A clip with one width x height frame of one colour 0xRRGGBB, stored raw so
// that its pixels come back exactly.
void WriteShowClip(const std::string& path, std::int32_t width, std::int32_t height, std::uint32_t color,
                   const ClipKey& key);

}  // namespace charveil::testing

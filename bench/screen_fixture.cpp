/*
 * Builds a font of pseudo-random ink in memory, passes it through a temporary file because
 * LoadFont takes a path, and deletes the file whether or not the font loaded.
 */
#include "screen_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/font_file.h"

namespace charveil::bench {

bool LoadNoiseFont(OFnt& font) {
  tools::FontContent content;
  content.glyphWidth = kGlyphWidth;
  content.glyphHeight = kGlyphHeight;
  content.ink.resize(std::size_t{256} * kGlyphWidth * kGlyphHeight);
  std::uint32_t state = 777;
  for (std::uint8_t& ink : content.ink) {
    state = state * 1664525u + 1013904223u;
    // Takes bit 28, since the low bits of such a generator repeat after short periods.
    ink = (state >> 28) & 1;
  }
  std::string error;
  const std::vector<std::uint8_t> bytes = tools::BuildFontFile(content, &error);
  if (bytes.empty()) return false;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("charveil-bench-" + std::to_string(::getpid()) + ".fnt");
  {
    // The block closes the stream, so the bytes are written out before LoadFont opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const bool loaded = font.LoadFont(path);
  std::filesystem::remove(path);
  return loaded;
}

}  // namespace charveil::bench

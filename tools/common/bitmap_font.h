// A console bitmap font as read from a PSF 1 or PSF 2 file (plain or gzip
// compressed): its glyph images and, where the file has one, the table that
// maps Unicode code points to glyphs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace charveil::tools {

struct BitmapFont {
  std::int32_t width = 0;   // glyph cell width in pixels
  std::int32_t height = 0;  // glyph cell height in pixels
  std::int32_t glyphCount = 0;
  // glyphCount x height x width bytes, 1 for ink, 0 for background; glyph
  // rows top-down.
  std::vector<std::uint8_t> ink;
  // Code point -> glyph index; empty when the font has no Unicode table.
  std::map<char32_t, std::int32_t> unicode;
};

// Parses the bytes of a PSF file. On failure returns false with a one-line
// reason in *error.
bool ParseBitmapFont(const std::vector<std::uint8_t>& bytes, BitmapFont* font, std::string* error);

// Reads a PSF file, decompressing it first when it is gzip compressed.
bool ReadBitmapFont(const std::filesystem::path& path, BitmapFont* font, std::string* error);

}  // namespace charveil::tools

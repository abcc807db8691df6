/*
 * Builds small font, picture and clip files in memory and writes them to disk for app tests. Each
 * writer fills a content structure, has the tools code encode it and hands the bytes to WriteFile.
 * The font and picture writers stop on an encoding error before writing; that ends only the
 * writer, so its caller carries on without the file.
 */
#include "show_files.h"

#include <gtest/gtest.h>

#include "common/clip_file.h"
#include "common/font_file.h"
#include "common/picture_file.h"
#include "support/fixtures.h"

namespace charveil::testing {

void WriteShowFont(const std::string& path) {
  tools::FontContent font;
  font.glyphWidth = 8;
  font.glyphHeight = 12;
  font.ink.resize(256 * 8 * 12);
  // One 8 x 12 glyph takes 96 values, a multiple of 3, so each glyph gets the same pattern with 32
  // values inked.
  for (std::size_t i = 0; i < font.ink.size(); ++i) font.ink[i] = (i % 3 == 0) ? 1 : 0;
  std::string error;
  const auto bytes = tools::BuildFontFile(font, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  WriteFile(path, bytes);
}

void WriteShowPicture(const std::string& path, std::int32_t columns, std::int32_t rows) {
  PictureContent picture;
  picture.width = columns;
  picture.height = rows;
  const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  picture.glyphs.assign(cells, 'M');
  picture.colors.assign(cells * 3, 0xF0);
  std::string error;
  const auto bytes = tools::BuildPictureFile(picture, 95, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  WriteFile(path, bytes);
}

void WriteShowClip(const std::string& path, std::int32_t width, std::int32_t height, std::uint32_t color,
                   const ClipKey& key) {
  tools::ClipImage image;
  image.width = width;
  image.height = height;
  image.type = 0;
  for (std::int32_t i = 0; i < width * height; ++i) {
    // Lowest byte first: 0x112233 goes in as 33, 22, 11, that is blue, green, red.
    image.data.push_back(static_cast<std::uint8_t>(color));
    image.data.push_back(static_cast<std::uint8_t>(color >> 8));
    image.data.push_back(static_cast<std::uint8_t>(color >> 16));
  }
  tools::ClipContent content;
  content.images.push_back(image);
  content.blocks.push_back({tools::ClipPlacement{}});  // placed without a colour key: drawn whole
  WriteFile(path, tools::BuildClipFile(content, key));
}

}  // namespace charveil::testing

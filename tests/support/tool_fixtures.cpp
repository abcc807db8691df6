/*
 * Makes the tiny font and the flat images the tool tests work on. The font is inked in memory,
 * built into a file and written; SetUp then loads that file and extracts its ink, so the fixture
 * relies on both writing and reading. SolidImage sizes its pixel buffer first, because FillRect
 * writes into existing pixels.
 */
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

#include "common/font_file.h"
#include "support/fixtures.h"

namespace charveil::testing {

void WriteTinyFont(const std::string& path) {
  tools::FontContent content;
  content.glyphWidth = kTinyGlyph;
  content.glyphHeight = kTinyGlyph;
  content.ink.assign(256 * kTinyGlyph * kTinyGlyph, 0);
  auto glyph = [&](char code) {
    // A glyph takes 16 bytes, one per pixel, so '#' (code 35) starts at 560.
    return content.ink.data() + static_cast<std::uint8_t>(code) * kTinyGlyph * kTinyGlyph;
  };
  std::fill_n(glyph('#'), kTinyGlyph * kTinyGlyph, 1);
  std::fill_n(glyph('^'), 2 * kTinyGlyph, 1);
  // Skipping two rows of 4 leaves pixels 8 to 15 to fill.
  std::fill_n(glyph('_') + 2 * kTinyGlyph, 2 * kTinyGlyph, 1);
  std::string error;
  const std::vector<std::uint8_t> bytes = tools::BuildFontFile(content, &error);
  // A failed assertion leaves only this function; SetUp is stopped by its own check when the font
  // does not load.
  ASSERT_FALSE(bytes.empty()) << error;
  WriteFile(path, bytes);
}

void TinyFontTest::SetUp() {
  WriteTinyFont(dir_.File("f.fnt"));
  OFnt font;
  ASSERT_TRUE(font.LoadFont(dir_.File("f.fnt").c_str()));
  std::string error;
  ASSERT_TRUE(ReadGlyphInk(font, &ink_, &error)) << error;
}

RgbaImage SolidImage(std::int32_t width, std::int32_t height, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  FillRect(image, 0, 0, width, height, red, green, blue);
  return image;
}

// Nothing is clipped, so the rectangle must lie inside the image. Alpha is set to 255 in every
// pixel drawn.
void FillRect(RgbaImage& image, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
              std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  for (std::int32_t y = top; y < top + height; ++y) {
    for (std::int32_t x = left; x < left + width; ++x) {
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
      p[0] = red;
      p[1] = green;
      p[2] = blue;
      p[3] = 255;
    }
  }
}

}  // namespace charveil::testing

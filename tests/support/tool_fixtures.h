// Fixture files for the tool tests: a tiny font and solid-colour images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/glyph_ink.h"
#include "common/image.h"
#include "support/fixtures.h"

namespace charveil::testing {

// A 4 x 4 font file: '#' all ink, '^' ink in the top two rows, '_' ink in
// the bottom two rows, every other code blank.
inline constexpr std::int32_t kTinyGlyph = 4;
void WriteTinyFont(const std::string& path);

// A test with the tiny font written to its directory and its ink read back.
class TinyFontTest : public ::testing::Test {
 protected:
  void SetUp() override;

  TempDir dir_;
  GlyphInk ink_;
};

// An opaque image filled with one colour.
RgbaImage SolidImage(std::int32_t width, std::int32_t height, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue);
void FillRect(RgbaImage& image, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
              std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace charveil::testing

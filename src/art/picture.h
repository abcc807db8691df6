// OImg: a character picture (a grid of coloured glyph cells) with its reveal
// state, and LoadPicture, the reader of picture files.
//
// Picture file, little-endian: 0xAA, kind (u8), extraWord1 (i16),
// extraWord2 (i16), W (i16), H (i16), W x H glyph codes row-major from the
// top, then a W x H JPEG whose pixel (x, y) is the colour of cell (y, x).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "art/picture_content.h"

namespace charveil {

#pragma pack(push, 1)
struct ArtCell {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
  std::uint8_t glyph;
  std::uint8_t state;  // 0 hidden, 1 shown
};
#pragma pack(pop)
static_assert(sizeof(ArtCell) == 5, "a cell is five packed bytes");

class OImg {
 public:
  static constexpr std::int32_t kMaxSide = kPictureMaxSide;

  std::uint8_t kind = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t extraWord1 = 0;
  std::int16_t extraWord2 = 0;
  ArtCell* cells = nullptr;  // width x height, row-major, row 0 on top
  std::uint8_t phaseOneDone = 0;
  std::uint8_t complete = 0;
  std::int32_t columnOrder[kMaxSide] = {};
  std::int32_t rowOrder[kMaxSide] = {};
  std::int32_t progress = 0;
  std::int32_t scatterCount = 0;
  // The record of the reveal: the cells (indices into cells) in the order
  // they became shown since ResetReveal, how many there are, and how many of
  // them have been drawn. MarkCell and ResetReveal keep it, so a cell's state
  // changes only through them.
  std::uint16_t shownCells[kMaxSide * kMaxSide];
  std::int32_t shownCount = 0;
  std::int32_t drawnCount = 0;
  // Where the reveal draws cell (0, 0) on its target, in pixels; negative
  // when the picture is cut at the target's top or left.
  std::int32_t originX = 0;
  std::int32_t originY = 0;

  OImg() = default;
  ~OImg();
  OImg(const OImg&) = delete;
  OImg& operator=(const OImg&) = delete;

  // Reads a picture file; false when it cannot be read, with what is wrong in `problem` when given.
  bool LoadPicture(const std::filesystem::path& path, std::string* problem = nullptr);
  // Takes the cells of `content` as they are, colours exact (no JPEG on the way); false, leaving an
  // empty picture, when its sizes are out of range or do not match.
  bool SetContent(const PictureContent& content);
  // Takes the cells and header of `other`, which is left empty; the reveal
  // starts anew. No cell is copied: a picture read elsewhere is handed over.
  void TakeContent(OImg& other);

  ArtCell& At(std::int32_t row, std::int32_t column) { return cells[row * width + column]; }
  const ArtCell& At(std::int32_t row, std::int32_t column) const { return cells[row * width + column]; }
};
static_assert(OImg::kMaxSide * OImg::kMaxSide - 1 <= 0xFFFF, "every cell index fits the record");

}  // namespace charveil

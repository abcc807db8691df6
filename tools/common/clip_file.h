// Writer of clip files: header, image entries (enciphered JPEG or raw) and placement blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "clip/clip_format.h"
#include "clip/clip_key.h"

namespace charveil::tools {

struct ClipImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t type = kClipTypeJpeg;
  // Types 10 and 26: the JPEG stream, enciphered on writing. Other types:
  // width x height x 3 bytes B, G, R, rows from the top.
  std::vector<std::uint8_t> data;
  // Types 4, 5, 6 and 26: width x height opacity bytes, rows from the top.
  std::vector<std::uint8_t> plane;
};

struct ClipPlacement {
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::int32_t imageIndex = 0;
  std::int32_t colorKey = -2;  // any negative value but -1 draws the whole frame
  std::int32_t frameAction = 0;
  std::int32_t frameActionArg1 = 0;
  std::int32_t frameActionArg2 = 0;
};

struct ClipContent {
  std::vector<ClipImage> images;
  std::vector<std::vector<ClipPlacement>> blocks;  // none: every image becomes a frame
};

// The pieces, written as given (counts and sizes unchecked), so tests can
// also make files that a reader must refuse.
void AppendClipHeader(std::vector<std::uint8_t>& out, std::int32_t imageCount, std::int32_t blockCount);
void AppendImageRecord(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height, std::int32_t type);
// plainLength, cipherLength and the payload enciphered under key.
void AppendEncipheredJpeg(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& jpeg, const ClipKey& key);
void AppendImage(std::vector<std::uint8_t>& out, const ClipImage& image, const ClipKey& key);
void AppendPlacementBlock(std::vector<std::uint8_t>& out, const std::vector<ClipPlacement>& placements);

// The whole file: header, every image in order, every block in order.
std::vector<std::uint8_t> BuildClipFile(const ClipContent& content, const ClipKey& key);

}  // namespace charveil::tools

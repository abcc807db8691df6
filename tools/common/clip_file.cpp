// Clip file writing; payloads are enciphered with the same cipher the loader deciphers with.
#include "common/clip_file.h"

#include <iterator>

#include "clip/cipher.h"
#include "common/little_endian.h"

namespace charveil::tools {

namespace {

void PutBytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// The counts are not derived from anything, so the caller must append exactly that many images and
// blocks afterwards. Two zero fields close the header.
void AppendClipHeader(std::vector<std::uint8_t>& out, std::int32_t imageCount, std::int32_t blockCount) {
  out.insert(out.end(), std::begin(kClipMagic), std::end(kClipMagic));
  AppendLittle32(out, imageCount);
  AppendLittle32(out, blockCount);
  AppendLittle32(out, 0);
  AppendLittle32(out, 0);
}

void AppendImageRecord(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height, std::int32_t type) {
  AppendLittle32(out, width);
  AppendLittle32(out, height);
  AppendLittle32(out, type);
}

// The payload is made first because its length is written ahead of its bytes. Both lengths are
// stored as 32-bit values.
void AppendEncipheredJpeg(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& jpeg, const ClipKey& key) {
  const std::vector<std::uint8_t> payload = EncipherPayload(jpeg.data(), jpeg.size(), key);
  AppendLittle32(out, static_cast<std::int32_t>(jpeg.size()));
  AppendLittle32(out, static_cast<std::int32_t>(payload.size()));
  PutBytes(out, payload);
}

// Raw pixels go out with no length before them, so their size must follow from the record: a 2x2
// image needs 2 * 2 * 3 = 12 bytes. Data that does not fit shifts everything after it.
void AppendImage(std::vector<std::uint8_t>& out, const ClipImage& image, const ClipKey& key) {
  AppendImageRecord(out, image.width, image.height, image.type);
  if (ClipTypeIsJpeg(image.type)) {
    AppendEncipheredJpeg(out, image.data, key);
  } else {
    PutBytes(out, image.data);
  }
  // The plane follows the pixel data, neither enciphered nor preceded by a length, even when the
  // image is a JPEG.
  if (ClipTypeHasPlane(image.type)) PutBytes(out, image.plane);
}

// Each placement takes seven 32-bit fields, 28 bytes, so a block of two is 4 + 56 = 60 bytes. An
// empty block is just a zero count.
void AppendPlacementBlock(std::vector<std::uint8_t>& out, const std::vector<ClipPlacement>& placements) {
  AppendLittle32(out, static_cast<std::int32_t>(placements.size()));
  for (const ClipPlacement& p : placements) {
    // This list, not the struct's declaration, sets the order of the fields in the file.
    for (const std::int32_t field :
         {p.offsetX, p.offsetY, p.imageIndex, p.colorKey, p.frameAction, p.frameActionArg1, p.frameActionArg2}) {
      AppendLittle32(out, field);
    }
  }
}

std::vector<std::uint8_t> BuildClipFile(const ClipContent& content, const ClipKey& key) {
  std::vector<std::uint8_t> out;
  AppendClipHeader(out, static_cast<std::int32_t>(content.images.size()),
                   static_cast<std::int32_t>(content.blocks.size()));
  for (const ClipImage& image : content.images) AppendImage(out, image, key);
  for (const auto& block : content.blocks) AppendPlacementBlock(out, block);
  return out;
}

}  // namespace charveil::tools

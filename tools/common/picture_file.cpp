// Picture file bytes, assembled in memory.
#include "common/picture_file.h"

#include <cstddef>

#include "common/jpeg_encode.h"
#include "common/little_endian.h"

namespace charveil::tools {

// Two single bytes and four 16-bit values make up the 10 bytes. The order of these calls is the
// file layout, so moving one changes the format.
void AppendPictureHeader(std::vector<std::uint8_t>& out, std::uint8_t kind, std::int16_t extraWord1,
                         std::int16_t extraWord2, std::int16_t width, std::int16_t height) {
  out.push_back(kPictureMagic);
  out.push_back(kind);
  AppendLittle16(out, extraWord1);
  AppendLittle16(out, extraWord2);
  AppendLittle16(out, width);
  AppendLittle16(out, height);
}

std::vector<std::uint8_t> BuildPictureFile(const PictureContent& content, int quality, std::string* error) {
  // The range is checked before anything is computed from the sizes: a negative side would turn
  // into a huge std::size_t below, and the later casts to std::int16_t rely on it too.
  if (content.width < 1 || content.width > kPictureMaxSide || content.height < 1 ||
      content.height > kPictureMaxSide) {
    *error = "picture size " + std::to_string(content.width) + "x" + std::to_string(content.height) +
             " is outside 1..256";
    return {};
  }
  const std::size_t cells = static_cast<std::size_t>(content.width) * static_cast<std::size_t>(content.height);
  if (content.glyphs.size() != cells) {
    *error = "expected " + std::to_string(cells) + " glyph codes, got " + std::to_string(content.glyphs.size());
    return {};
  }
  // EncodeJpeg gets a bare pointer and the two sizes, so this check is what keeps it within the
  // buffer. An 80 x 25 picture needs 2000 glyph codes and 6000 colour bytes.
  if (content.colors.size() != cells * 3) {
    *error = "expected " + std::to_string(cells * 3) + " colour bytes, got " + std::to_string(content.colors.size());
    return {};
  }
  if (quality < 1 || quality > 100) {
    *error = "JPEG quality " + std::to_string(quality) + " is outside 1..100";
    return {};
  }
  JpegOptions options;
  options.quality = quality;
  // Each cell is a single pixel of the plane, so reduced chroma would blend the colours of
  // neighbouring cells.
  options.fullChroma = true;
  const std::vector<std::uint8_t> plane = EncodeJpeg(content.colors.data(), content.width, content.height, options);
  if (plane.empty()) {
    *error = "the colour plane could not be encoded as JPEG";
    return {};
  }
  std::vector<std::uint8_t> out;
  out.reserve(10 + cells + plane.size());
  AppendPictureHeader(out, content.kind, content.extraWord1, content.extraWord2,
                      static_cast<std::int16_t>(content.width), static_cast<std::int16_t>(content.height));
  // No length is stored for either part: the JPEG starts at 10 + width * height, which is byte
  // 2010 for 80 x 25.
  out.insert(out.end(), content.glyphs.begin(), content.glyphs.end());
  out.insert(out.end(), plane.begin(), plane.end());
  return out;
}

}  // namespace charveil::tools

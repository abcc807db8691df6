// The format of a photo file, known from its first bytes before any decoder
// sees it, and the size its header gives where a decoder tells it only once
// the pixels are decoded (WebP, HEIF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace charveil::tools {

// As many first bytes as SniffPhotoFormat looks at.
inline constexpr std::size_t kPhotoSniffBytes = 64;

struct PhotoFormat {
  std::string_view name;  // "jpeg", "png", "gif", "tiff", "bmp", "webp", "heif", "avif"; or what it is instead
  bool photo = false;     // false: a drawing, an icon or a cursor, never a photo
  bool endKnown = false;  // StreamEndFinder follows it to its end
};

// The format the file starting with `data` is in; null when it is none that
// is known.
const PhotoFormat* SniffPhotoFormat(const std::uint8_t* data, std::size_t size);

// The size of the image as the header of a WebP file (its VP8, VP8L or VP8X
// chunk) or a HEIF file (the largest of its `ispe` properties) gives it.
// False when `data` (the file from its start) holds no such header.
bool ReadHeaderSize(const PhotoFormat& format, const std::uint8_t* data, std::size_t size, std::int64_t* width,
                    std::int64_t* height);

// Whether the format's size is read by ReadHeaderSize before decoding.
bool SizeInOwnHeader(const PhotoFormat& format);

}  // namespace charveil::tools

// The fixed parts of a clip file, shared by the loader and by the tool that writes clip files: the magic
// bytes that open it and the image types.
#pragma once

#include <cstdint>

namespace charveil {

inline constexpr char kClipMagic[12] = {'t', 'a', 'r', 'n', 'w', 'i', 'c', 'k', ' ', 'c', 'l', 'p'};

// An enciphered JPEG, without and with an opacity plane; the other types are raw B, G, R rows.
inline constexpr std::int32_t kClipTypeJpeg = 10;
inline constexpr std::int32_t kClipTypeJpegWithPlane = 26;

inline bool ClipTypeIsJpeg(std::int32_t type) { return type == kClipTypeJpeg || type == kClipTypeJpegWithPlane; }
// Types 4, 5, 6 and 26 carry an opacity plane after the pixels.
inline bool ClipTypeHasPlane(std::int32_t type) {
  return type == 4 || type == 5 || type == 6 || type == kClipTypeJpegWithPlane;
}

}  // namespace charveil

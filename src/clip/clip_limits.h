// The limits on what one clip file may hold, shared by the loader and by the tool that writes clip files.
#pragma once

#include <cstdint>

namespace charveil {

inline constexpr std::int32_t kClipMaxImages = 1000;
// One image: a side or a pixel count above these is refused; the limits
// themselves are accepted.
inline constexpr std::int64_t kClipMaxImageSide = 16384;
inline constexpr std::int64_t kClipMaxImagePixels = std::int64_t{64} << 20;
// All the surfaces of one load together. Inclusive like the per-image
// limits: four images of exactly kClipMaxImagePixels fit.
inline constexpr std::int64_t kClipMaxLoadPixels = std::int64_t{256} << 20;

inline bool ClipImageWithinLimits(std::int64_t width, std::int64_t height) {
  return width <= kClipMaxImageSide && height <= kClipMaxImageSide && width * height <= kClipMaxImagePixels;
}

// The running pixel total of one clip's surfaces against kClipMaxLoadPixels.
class ClipPixelBudget {
 public:
  // Whether `pixels` more would still be within the total.
  bool Fits(std::int64_t pixels) const { return used_ + pixels <= kClipMaxLoadPixels; }
  // Counts `pixels`; false once the total is exceeded.
  bool Take(std::int64_t pixels) {
    used_ += pixels;
    return used_ <= kClipMaxLoadPixels;
  }

 private:
  std::int64_t used_ = 0;
};

}  // namespace charveil

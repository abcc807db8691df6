// FitFrame and FrameScaler: fitting the frame into a window of another size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/pixel_rect.h"

namespace charveil {

// Where a frameWidth x frameHeight frame lands in a window: the largest size that keeps the frame's
// shape, centred (black bands beside it). With integerScale: the largest whole-number factor that fits
// (when not even factor 1 fits, the shape-keeping size as without it). Empty when a size is not positive.
PixelRect FitFrame(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t windowWidth,
                 std::int32_t windowHeight, bool integerScale);

// Scales frames (rows of B,G,R bytes, any row step, negative for bottom-up) into a fitted rectangle of a
// window of 32-bit pixels (bytes B, G, R, 0). A whole-number factor replicates pixels (crisp); other
// factors use an area filter when shrinking and a bilinear one when enlarging. Configure allocates its
// tables (not on the tick path); Scale allocates nothing.
class FrameScaler {
 public:
  // False (and nothing to scale) when a size is not positive.
  bool Configure(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect target);
  const PixelRect& target() const { return target_; }
  // Scales the part of the frame inside `changed` (frame coordinates) and returns the rectangle of the
  // window it rewrote (the filter's reach included). `window` is the window's pixel (0, 0); the window
  // holds the target rectangle.
  PixelRect Scale(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, PixelRect changed,
                std::uint8_t* window, std::ptrdiff_t windowRowStep) const;

 private:
  // One axis: for every window pixel, the frame pixels it is made of and their weights (in units of
  // 1 / kOne, summing to kOne).
  struct Axis {
    std::int32_t frameSize = 0;
    std::int32_t windowSize = 0;
    std::int32_t factor = 0;  // the whole-number enlargement, 0 when there is none
    std::int32_t taps = 0;    // weights kept for every window pixel
    std::vector<std::int32_t> first;     // the first frame pixel of each window pixel's taps
    std::vector<std::int32_t> last;      // one past the last frame pixel with weight, never decreasing
    std::vector<std::uint16_t> weights;  // windowSize x taps

    void Build(std::int32_t frameSize, std::int32_t windowSize);
    // The window pixels [begin, end) whose taps reach the frame pixels [from, to).
    void Reach(std::int32_t from, std::int32_t to, std::int32_t* begin, std::int32_t* end) const;
  };

  // Replicate takes `part` in frame pixels; Filter in pixels of the target rectangle.
  void Replicate(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, PixelRect part,
                 std::uint8_t* window, std::ptrdiff_t windowRowStep) const;
  void Filter(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, PixelRect part,
              std::uint8_t* window, std::ptrdiff_t windowRowStep) const;

  PixelRect target_;
  Axis across_;
  Axis down_;
  // Frame rows filtered across: frameHeight rows of target width x 3 channels, 8 fraction bits. Written
  // by the const Scale, as a cache would be.
  mutable std::vector<std::uint16_t> acrossRows_;
};

}  // namespace charveil

// FitFrame and FrameScaler: the frame fitted into a window of any size.
//
// Scaling is separable: every window column is a weighted sum of a few frame columns and every window
// row of a few frame rows, with weights in fixed point that sum to exactly one, so that a flat colour
// stays exactly that colour whatever the factor.
#include "platform/fit/frame_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace charveil {
namespace {

// Places a frame in a window and resamples it there. FrameScaler::Configure builds one Axis table
// per direction, giving each target column or row its first frame pixel and a fixed number of
// weights; Scale then clips the changed rectangle and draws just the window pixels it affects.
// When both directions have whole-number factors, Replicate copies pixels straight from the frame;
// otherwise Filter runs an across pass into acrossRows_ and a down pass from there into the
// window. Configure must succeed before Scale draws anything.
constexpr std::int32_t kWeightBits = 14;
constexpr std::int32_t kOne = 1 << kWeightBits;
// Across-filtered values keep this many fraction bits.
constexpr std::int32_t kAcrossBits = 8;

}  // namespace

// Compares shapes by cross-multiplying in 64 bits, which avoids rounding and overflow. A 1024x768
// frame in a 2560x1440 window becomes 1920x1440 at x = 320; with integerScale the factor is min(2,
// 1) = 1, so it stays 1024x768 at (768, 336).
PixelRect FitFrame(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t windowWidth,
                 std::int32_t windowHeight, bool integerScale) {
  if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
  std::int64_t width = 0;
  std::int64_t height = 0;
  // This is 0 when the window is smaller than the frame in either direction, and integerScale then
  // falls through to the proportional fit.
  const std::int32_t factor = std::min(windowWidth / frameWidth, windowHeight / frameHeight);
  if (integerScale && factor >= 1) {
    width = std::int64_t{frameWidth} * factor;
    height = std::int64_t{frameHeight} * factor;
  } else if (std::int64_t{windowWidth} * frameHeight <= std::int64_t{windowHeight} * frameWidth) {
    // The window is narrower than the frame's shape: full width, bands above and below.
    width = windowWidth;
    height = std::max<std::int64_t>(1, (std::int64_t{windowWidth} * frameHeight * 2 + frameWidth) / (2 * frameWidth));
  } else {
    height = windowHeight;
    width = std::max<std::int64_t>(1, (std::int64_t{windowHeight} * frameWidth * 2 + frameHeight) / (2 * frameHeight));
  }
  PixelRect fit;
  fit.width = static_cast<std::int32_t>(width);
  fit.height = static_cast<std::int32_t>(height);
  fit.x = static_cast<std::int32_t>((windowWidth - width) / 2);
  fit.y = static_cast<std::int32_t>((windowHeight - height) / 2);
  return fit;
}

// Fills the tables for one direction: target pixel d is the sum of `taps` frame pixels starting at
// first[d], with its weights stored from d * taps. last[d] bounds the frame pixels that count
// towards it and serves Reach. Both sizes must be positive.
void FrameScaler::Axis::Build(std::int32_t frame, std::int32_t window) {
  frameSize = frame;
  windowSize = window;
  factor = window % frame == 0 ? window / frame : 0;
  if (factor != 0) {
    taps = 1;
  } else if (window > frame) {
    taps = 2;
  } else {
    // A span of frame / window pixels that starts inside a pixel can touch one more than its
    // rounded-up length. For 3 to 2 the span is 1.5, giving 3 taps.
    taps = std::min(static_cast<std::int32_t>(std::ceil(static_cast<double>(frame) / window)) + 1, frame);
  }
  first.assign(static_cast<std::size_t>(window), 0);
  last.assign(static_cast<std::size_t>(window), 0);
  weights.assign(static_cast<std::size_t>(window) * taps, 0);
  std::vector<double> exact(static_cast<std::size_t>(taps));
  const double step = static_cast<double>(frame) / window;
  for (std::int32_t d = 0; d < window; ++d) {
    std::fill(exact.begin(), exact.end(), 0.0);
    std::int32_t from = 0;
    if (factor != 0) {
      from = d / factor;
      exact[0] = 1.0;
    } else if (window > frame) {
      // Bilinear between the two frame pixels whose centres surround this pixel's centre.
      const double position = std::clamp((d + 0.5) * step - 0.5, 0.0, frame - 1.0);
      // The last pair starts at frame - 2, so the second tap stays inside the frame; frame is at
      // least 2 here, because 1 divides any window size. For 2 to 3, d = 2 clamps to position 1
      // and gets weights 0 and 1.
      from = std::min(static_cast<std::int32_t>(position), frame - 2);
      exact[1] = position - from;
      exact[0] = 1.0 - exact[1];
    } else {
      // Area: each frame pixel counts by how much of it this pixel covers.
      const double start = d * step;
      const double end = (d + 1) * step;
      // Pulled back near the far edge so that all taps lie inside the frame; the extra leading
      // taps get overlap 0.
      from = std::min(static_cast<std::int32_t>(start), frame - taps);
      for (std::int32_t k = 0; k < taps; ++k) {
        const double overlap = std::min<double>(from + k + 1, end) - std::max<double>(from + k, start);
        exact[static_cast<std::size_t>(k)] = std::max(overlap, 0.0) / step;
      }
    }
    std::uint16_t* w = &weights[static_cast<std::size_t>(d) * taps];
    std::int32_t sum = 0;
    std::int32_t largest = 0;
    for (std::int32_t k = 0; k < taps; ++k) {
      w[k] = static_cast<std::uint16_t>(std::lround(exact[static_cast<std::size_t>(k)] * kOne));
      sum += w[k];
      if (w[k] > w[largest]) largest = k;
    }
    // Rounding can miss the exact sum, and the largest weight takes up the difference with the
    // least relative error. Three weights of 1/3 round to 5461 each, 16383 in all, so the first
    // becomes 5462.
    w[largest] = static_cast<std::uint16_t>(w[largest] + kOne - sum);
    // Trailing zero weights are left out, so a change to a pixel that contributes nothing does not
    // widen the rewritten area.
    std::int32_t reach = 0;
    for (std::int32_t k = 0; k < taps; ++k) {
      if (w[k] != 0) reach = k + 1;
    }
    first[static_cast<std::size_t>(d)] = from;
    // Kept non-decreasing, so that Reach can search it.
    last[static_cast<std::size_t>(d)] = std::max(from + reach, d > 0 ? last[static_cast<std::size_t>(d) - 1] : 0);
  }
}

// Finds the target pixels [begin, end) that depend on frame pixels [from, to). Both binary
// searches need non-decreasing tables. For 2 to 3, `last` is {1, 2, 2} and `first` is {0, 0, 0},
// so a change to frame pixel 1 gives [1, 3).
void FrameScaler::Axis::Reach(std::int32_t from, std::int32_t to, std::int32_t* begin, std::int32_t* end) const {
  *begin = static_cast<std::int32_t>(std::partition_point(last.begin(), last.end(), [from](std::int32_t l) {
                                       return l <= from;
                                     }) - last.begin());
  *end = static_cast<std::int32_t>(std::partition_point(first.begin(), first.end(), [to](std::int32_t f) {
                                     return f < to;
                                   }) - first.begin());
}

bool FrameScaler::Configure(std::int32_t frameWidth, std::int32_t frameHeight, PixelRect target) {
  // Emptied first, so that after a refused configuration Scale draws nothing.
  target_ = {};
  if (frameWidth <= 0 || frameHeight <= 0 || target.width <= 0 || target.height <= 0) return false;
  target_ = target;
  across_.Build(frameWidth, target.width);
  down_.Build(frameHeight, target.height);
  if (across_.factor != 0 && down_.factor != 0) {
    acrossRows_.clear();
    acrossRows_.shrink_to_fit();
  } else {
    // Holds one across-filtered row for each frame row, three values per target column. It is
    // needed even when just one direction has a whole-number factor.
    acrossRows_.assign(static_cast<std::size_t>(frameHeight) * target.width * 3, 0);
  }
  return true;
}

// `frameFirstRow` is the whole frame's first row even when little changed, since filtering reads
// neighbours outside `changed`. The window must contain the target, as its size is not passed in.
// Filter writes the shared acrossRows_, so calls on one scaler must not overlap in time.
PixelRect FrameScaler::Scale(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, PixelRect changed,
                           std::uint8_t* window, std::ptrdiff_t windowRowStep) const {
  if (target_.width <= 0) return {};
  const auto left = static_cast<std::int32_t>(std::max<std::int64_t>(changed.x, 0));
  const auto top = static_cast<std::int32_t>(std::max<std::int64_t>(changed.y, 0));
  const auto right = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{changed.x} + std::max(changed.width, 0), across_.frameSize));
  const auto bottom = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{changed.y} + std::max(changed.height, 0), down_.frameSize));
  if (left >= right || top >= bottom) return {};

  PixelRect rewritten;
  if (across_.factor != 0 && down_.factor != 0) {
    rewritten = {left * across_.factor, top * down_.factor, (right - left) * across_.factor,
                 (bottom - top) * down_.factor};
    Replicate(frameFirstRow, frameRowStep, {left, top, right - left, bottom - top}, window, windowRowStep);
  } else {
    std::int32_t begin[2];
    std::int32_t end[2];
    across_.Reach(left, right, &begin[0], &end[0]);
    down_.Reach(top, bottom, &begin[1], &end[1]);
    rewritten = {begin[0], begin[1], end[0] - begin[0], end[1] - begin[1]};
    Filter(frameFirstRow, frameRowStep, rewritten, window, windowRowStep);
  }
  // Only the returned rectangle is shifted here; Replicate and Filter add the target's origin
  // themselves.
  rewritten.x += target_.x;
  rewritten.y += target_.y;
  return rewritten;
}

void FrameScaler::Replicate(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, PixelRect part,
                            std::uint8_t* window, std::ptrdiff_t windowRowStep) const {
  const std::int32_t across = across_.factor;
  const std::int32_t down = down_.factor;
  const std::size_t rowBytes = static_cast<std::size_t>(part.width) * across * 4;
  for (std::int32_t y = part.y; y < part.y + part.height; ++y) {
    const std::uint8_t* in = frameFirstRow + y * frameRowStep + std::ptrdiff_t{part.x} * 3;
    std::uint8_t* first =
        window + (std::ptrdiff_t{target_.y} + std::ptrdiff_t{y} * down) * windowRowStep +
        (std::ptrdiff_t{target_.x} + std::ptrdiff_t{part.x} * across) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(first);
    if (across == 1) {
      for (std::int32_t x = 0; x < part.width; ++x) {
        out[x] = std::uint32_t{in[3 * x]} | std::uint32_t{in[3 * x + 1]} << 8 | std::uint32_t{in[3 * x + 2]} << 16;
      }
    } else {
      for (std::int32_t x = 0; x < part.width; ++x, in += 3) {
        const std::uint32_t pixel = std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16;
        for (std::int32_t s = 0; s < across; ++s) *out++ = pixel;
      }
    }
    for (std::int32_t s = 1; s < down; ++s) std::memcpy(first + s * windowRowStep, first, rowBytes);
  }
}

namespace {

// One frame row filtered across into window columns [from, to). `Taps` known at compile time lets the
// compiler unroll the common filters; 0 reads `taps`.
template <std::int32_t Taps>
void FilterAcross(const std::uint8_t* in, const std::int32_t* first, const std::uint16_t* weights,
                  std::int32_t taps, std::int32_t from, std::int32_t to, std::uint16_t* out) {
  if constexpr (Taps != 0) taps = Taps;
  for (std::int32_t x = from; x < to; ++x) {
    const std::uint8_t* source = in + std::ptrdiff_t{first[x]} * 3;
    const std::uint16_t* w = weights + std::ptrdiff_t{x} * taps;
    std::uint32_t b = 0;
    std::uint32_t g = 0;
    std::uint32_t r = 0;
    for (std::int32_t k = 0; k < taps; ++k, source += 3) {
      b += std::uint32_t{w[k]} * source[0];
      g += std::uint32_t{w[k]} * source[1];
      r += std::uint32_t{w[k]} * source[2];
    }
    // The largest sum, 255 * 16384, shifted right by 6 is 65280, which still fits 16 bits.
    constexpr std::uint32_t kShift = kWeightBits - kAcrossBits;
    constexpr std::uint32_t kHalf = 1u << (kShift - 1);
    out[3 * x] = static_cast<std::uint16_t>((b + kHalf) >> kShift);
    out[3 * x + 1] = static_cast<std::uint16_t>((g + kHalf) >> kShift);
    out[3 * x + 2] = static_cast<std::uint16_t>((r + kHalf) >> kShift);
  }
}

// One window row [from, to) from across-filtered rows `rows`, each `step` values after the other.
template <std::int32_t Taps>
void FilterDown(const std::uint16_t* rows, std::size_t step, const std::uint16_t* w, std::int32_t taps,
                std::int32_t from, std::int32_t to, std::uint32_t* out) {
  if constexpr (Taps != 0) taps = Taps;
  for (std::int32_t x = from; x < to; ++x) {
    std::uint32_t b = 0;
    std::uint32_t g = 0;
    std::uint32_t r = 0;
    const std::uint16_t* column = rows + 3 * x;
    for (std::int32_t k = 0; k < taps; ++k, column += step) {
      b += std::uint32_t{w[k]} * column[0];
      g += std::uint32_t{w[k]} * column[1];
      r += std::uint32_t{w[k]} * column[2];
    }
    // Removes the fraction bits of both passes at once. The largest sum, 65280 * 16384, fits 32
    // bits and comes back to exactly 255.
    constexpr std::uint32_t kShift = kWeightBits + kAcrossBits;
    constexpr std::uint32_t kHalf = 1u << (kShift - 1);
    out[x] = ((b + kHalf) >> kShift) | ((g + kHalf) >> kShift) << 8 | ((r + kHalf) >> kShift) << 16;
  }
}

// Picks the instance once per pass, so the pixel loops do not branch on the kind of filter; `any`
// receives the Taps = 0 version.
template <typename Function>
Function* ForTaps(std::int32_t taps, Function* one, Function* two, Function* three, Function* four,
                  Function* any) {
  switch (taps) {
    case 1: return one;
    case 2: return two;
    case 3: return three;
    case 4: return four;
    default: return any;
  }
}

}  // namespace

void FrameScaler::Filter(const std::uint8_t* frameFirstRow, std::ptrdiff_t frameRowStep, PixelRect part,
                         std::uint8_t* window, std::ptrdiff_t windowRowStep) const {
  const std::size_t acrossStep = static_cast<std::size_t>(target_.width) * 3;
  const std::int32_t rowFrom = down_.first[static_cast<std::size_t>(part.y)];
  // `first` never decreases, so the last target row gives the furthest frame row needed.
  const std::int32_t rowTo = down_.first[static_cast<std::size_t>(part.y + part.height - 1)] + down_.taps;
  const auto across = ForTaps(across_.taps, &FilterAcross<1>, &FilterAcross<2>, &FilterAcross<3>,
                              &FilterAcross<4>, &FilterAcross<0>);
  // Every row the down pass will read is filtered again for these columns, unchanged rows
  // included, so nothing left from an earlier call is used.
  for (std::int32_t y = rowFrom; y < rowTo; ++y) {
    across(frameFirstRow + y * frameRowStep, across_.first.data(), across_.weights.data(), across_.taps, part.x,
           part.x + part.width, &acrossRows_[static_cast<std::size_t>(y) * acrossStep]);
  }
  const auto down = ForTaps(down_.taps, &FilterDown<1>, &FilterDown<2>, &FilterDown<3>, &FilterDown<4>,
                            &FilterDown<0>);
  for (std::int32_t y = part.y; y < part.y + part.height; ++y) {
    const auto row = static_cast<std::size_t>(y);
    down(&acrossRows_[static_cast<std::size_t>(down_.first[row]) * acrossStep], acrossStep,
         &down_.weights[row * static_cast<std::size_t>(down_.taps)], down_.taps, part.x, part.x + part.width,
         reinterpret_cast<std::uint32_t*>(window + (std::ptrdiff_t{target_.y} + y) * windowRowStep +
                                          std::ptrdiff_t{target_.x} * 4));
  }
}

}  // namespace charveil

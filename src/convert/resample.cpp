// Separable box filter with fractional edge weights: every source pixel
// contributes to an output pixel in proportion to the overlap of their
// footprints, which is exact area averaging for shrinking and a gentle
// interpolation for growing. The horizontal pass runs on each source row as
// it comes and is added at once to the output rows it belongs to, so only
// the sums of the rows in progress are kept.
#include "convert/resample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace charveil {

void RowResampler::BuildTaps(std::int32_t from, std::int32_t to, std::vector<Tap>* taps,
                             std::vector<std::size_t>* starts) {
  const double scale = static_cast<double>(from) / to;
  taps->clear();
  starts->assign(static_cast<std::size_t>(to) + 1, 0);
  for (std::int32_t i = 0; i < to; ++i) {
    (*starts)[i] = taps->size();
    double left = i * scale;
    double right = (i + 1) * scale;
    if (scale < 1.0) {
      // Growing: a footprint of one source pixel centred on the output's.
      const double centre = (i + 0.5) * scale;
      left = centre - 0.5;
      right = centre + 0.5;
    }
    left = std::max(left, 0.0);
    right = std::min(right, static_cast<double>(from));
    const double span = right - left;
    for (auto s = static_cast<std::int32_t>(std::floor(left)); s < right && s < from; ++s) {
      const double overlap = std::min(right, s + 1.0) - std::max(left, static_cast<double>(s));
      if (overlap > 0) taps->push_back({s, static_cast<float>(overlap / span)});
    }
  }
  (*starts)[to] = taps->size();
}

RowResampler::RowResampler(const PixelRect& part, std::int32_t width, std::int32_t height)
    : RowResampler(part, width, height, 0, height) {}

RowResampler::RowResampler(const PixelRect& part, std::int32_t width, std::int32_t height, std::int32_t firstRow,
                           std::int32_t endRow, std::uint8_t* into)
    : part_(part), width_(width), firstRow_(firstRow), endRow_(endRow), nextOutput_(firstRow) {
  BuildTaps(part.width, width, &xTaps_, &xStarts_);
  BuildTaps(part.height, height, &yTaps_, &yStarts_);
  // The most output rows one source row s belongs to: the rows whose first
  // source is at most s less those whose last is before it, largest where a
  // row starts (both ends rise with the row).
  for (std::int32_t o = 0, ended = 0; o < height; ++o) {
    const std::int32_t first = yTaps_[yStarts_[o]].source;
    while (yTaps_[yStarts_[ended + 1] - 1].source < first) ++ended;
    std::int32_t started = o + 1;
    while (started < height && yTaps_[yStarts_[started]].source == first) ++started;
    slots_ = std::max(slots_, started - ended);
  }
  const std::size_t values = static_cast<std::size_t>(width) * 3;
  row_.resize(values);
  sums_.resize(static_cast<std::size_t>(slots_) * values);
  if (firstRow > 0) firstSource_ = part.y + yTaps_[yStarts_[firstRow]].source;
  nextSource_ = firstSource_;
  if (into == nullptr) {
    result_.resize(values * static_cast<std::size_t>(endRow - firstRow));
    into = result_.data();
  }
  out_ = into;
}

template <bool kWithAlpha>
void RowResampler::HorizontalPass(const std::uint8_t* first, std::ptrdiff_t pixelBytes) {
  // Alpha applied (over black); the opacities are looked up rather than
  // divided, to the same floats, and an opaque pixel's weight is the tap's
  // own, as it is times 255 / 255.0f = 1.
  static const auto kOpacity = [] {
    std::array<float, 256> opacity{};
    for (int a = 0; a < 256; ++a) opacity[a] = static_cast<float>(a) / 255.0f;
    return opacity;
  }();
  const std::uint8_t* line = first + part_.x * pixelBytes;
  for (std::int32_t x = 0; x < width_; ++x) {
    float r = 0, g = 0, b = 0;
    for (std::size_t t = xStarts_[x]; t < xStarts_[x + 1]; ++t) {
      const std::uint8_t* p = line + xTaps_[t].source * pixelBytes;
      const float w = kWithAlpha ? xTaps_[t].weight * kOpacity[p[3]] : xTaps_[t].weight;
      r += w * p[0];
      g += w * p[1];
      b += w * p[2];
    }
    row_[3 * x] = r;
    row_[3 * x + 1] = g;
    row_[3 * x + 2] = b;
  }
}

void RowResampler::AddRow(const std::uint8_t* first, std::ptrdiff_t pixelBytes, bool withAlpha) {
  const std::int32_t row = nextSource_++ - part_.y;
  if (row < 0 || row >= part_.height || Done()) return;
  if (withAlpha) {
    HorizontalPass<true>(first, pixelBytes);
  } else {
    HorizontalPass<false>(first, pixelBytes);
  }
  // Added to every output row it belongs to. Each row's sum starts from 0
  // and takes its taps in their order, whatever fed the rows; a row whose
  // last tap this is is rounded and made.
  const std::size_t values = row_.size();
  for (std::int32_t o = nextOutput_; o < endRow_ && yTaps_[yStarts_[o]].source <= row; ++o) {
    const std::size_t first = yStarts_[o];
    const std::size_t tap = first + static_cast<std::size_t>(row - yTaps_[first].source);
    if (tap >= yStarts_[o + 1]) continue;  // the row ended before this source row
    float* sums = sums_.data() + static_cast<std::size_t>(o % slots_) * values;
    const float weight = yTaps_[tap].weight;
    if (tap == first) {
      for (std::size_t i = 0; i < values; ++i) sums[i] = 0.0f + weight * row_[i];
    } else {
      for (std::size_t i = 0; i < values; ++i) sums[i] += weight * row_[i];
    }
    if (tap + 1 < yStarts_[o + 1]) continue;
    std::uint8_t* to = out_ + static_cast<std::size_t>(o - firstRow_) * values;
    for (std::size_t i = 0; i < values; ++i) {
      // Rounded half away from zero, as lround does: the sums are never
      // negative, and x + 0.5 is exact in double.
      const double rounded = static_cast<double>(sums[i]) + 0.5;
      to[i] = rounded >= 255.0 ? 255 : static_cast<std::uint8_t>(rounded);
    }
  }
  while (nextOutput_ < endRow_ && yTaps_[yStarts_[nextOutput_ + 1] - 1].source <= row) ++nextOutput_;
}

UnsetVector<std::uint8_t> ResampleRgb(const RgbaImage& image, std::int32_t width, std::int32_t height,
                                      std::int32_t threads) {
  UnsetVector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  InRuns(height, threads, [&](std::int32_t first, std::int32_t end) {
    RowResampler resampler({0, 0, image.width, image.height}, width, height, first, end,
                           rgb.data() + static_cast<std::size_t>(first) * width * 3);
    for (std::int32_t y = resampler.FirstSourceRow(); y < image.height && !resampler.Done(); ++y) {
      resampler.AddRow(image.At(0, y));
    }
  });
  return rgb;
}

}  // namespace charveil

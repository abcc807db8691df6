// Separable filtering of image planes with zeros outside the image, and the
// Gaussian kernels the distance conversion blurs with.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "convert/rgb_lanes.h"
#include "convert/unset_vector.h"

namespace charveil {

// exp(-d^2 / 2 sigma^2) for d = -radius..radius, scaled to sum 1.
std::vector<float> GaussianKernel(double sigma, std::int32_t radius);

// The kernel correlated with itself: twice the radius, so that filtering
// with it once is filtering with the kernel twice (with nothing cut between).
std::vector<float> SelfCorrelation(const std::vector<float>& kernel);

// to[x] = w[0] from[x] + w[wstep] from[stride + x] + ... over `taps` terms,
// for x < count: the terms added from zero in that order, as a loop of taps
// passes adding into `to` would, but each value held in a register until
// done, four registers at a time (then one), so that memory is written once.
template <typename Value>
inline void WeightedSum(const Value* from, std::ptrdiff_t stride, const float* w, std::ptrdiff_t wstep,
                        std::int32_t taps, std::int32_t count, Value* to) {
  std::int32_t x = 0;
  if constexpr (std::is_same_v<Value, float>) {
    constexpr std::int32_t kLanes = sizeof(RgbLanes) / sizeof(float);
    for (; x + 4 * kLanes <= count; x += 4 * kLanes) {
      RgbLanes sum[4] = {};
      for (std::int32_t j = 0; j < taps; ++j) {
        const float weight = w[j * wstep];
        const float* in = from + j * stride + x;
        for (std::int32_t r = 0; r < 4; ++r) {
          RgbLanes v;
          std::memcpy(&v, in + r * kLanes, sizeof(v));
          sum[r] += weight * v;
        }
      }
      std::memcpy(to + x, sum, sizeof(sum));
    }
    for (; x + kLanes <= count; x += kLanes) {
      RgbLanes sum = {};
      for (std::int32_t j = 0; j < taps; ++j) {
        RgbLanes v;
        std::memcpy(&v, from + j * stride + x, sizeof(v));
        sum += w[j * wstep] * v;
      }
      std::memcpy(to + x, &sum, sizeof(sum));
    }
  } else {
    // Eight values at a time: eight chains of additions keep the adders busy.
    for (; x + 8 <= count; x += 8) {
      Value sum[8] = {};
      for (std::int32_t j = 0; j < taps; ++j) {
        const float weight = w[j * wstep];
        const Value* in = from + j * stride + x;
        for (std::int32_t r = 0; r < 8; ++r) sum[r] += weight * in[r];
      }
      std::copy_n(sum, 8, to + x);
    }
  }
  for (; x < count; ++x) {
    Value sum{};
    for (std::int32_t j = 0; j < taps; ++j) sum += w[j * wstep] * from[j * stride + x];
    to[x] = sum;
  }
}

// Filters width x height values along both axes with `kernel` (odd length,
// symmetric), taking zeros outside, rows first. The input comes a row at a
// time, y = 0, 1, ... in order: row(y, scratch) returns a pointer to row y's
// width values, which it may write into `scratch` (room for width values;
// rows made there are filtered where they are, without a copy). The result, grown by `grow` on every side, goes out a row at a
// time, top-down: store(y, values) with y = 0 .. height + 2 grow - 1 and
// width + 2 grow values. Input rows are read before any output row at or
// above them is stored, so store may overwrite what row reads. Nothing the
// size of the whole plane is allocated: a caller that makes its rows on the
// fly and folds each output row into its own result needs no planes.
// With [firstOutput, endOutput), only those output rows are made (and only
// the input rows they reach are read), each the same as over the whole
// plane: runs of rows can be filtered on threads of their own.
template <typename Value, typename RowSource, typename RowSink>
void FilterRows(RowSource row, std::int32_t width, std::int32_t height, const std::vector<float>& kernel,
                std::int32_t grow, RowSink store, std::int32_t firstOutput = 0,
                std::int32_t endOutput = std::numeric_limits<std::int32_t>::max()) {
  const auto radius = static_cast<std::int32_t>(kernel.size() / 2);
  const std::int32_t outWidth = width + 2 * grow;
  const std::int32_t outHeight = std::min(height + 2 * grow, endOutput);
  const float* k = kernel.data() + radius;  // k[d] for d = -radius..radius
  // Rows are filtered into a band that slides down the plane, holding the
  // filtered input rows the current output rows reach. The band and the
  // rows are written before they are read: none is zeroed first.
  constexpr std::int32_t kBandRows = 32;
  UnsetVector<Value> band(static_cast<std::size_t>(kBandRows + 2 * radius) * outWidth);
  UnsetVector<Value> result(static_cast<std::size_t>(outWidth));
  // An input row set between zeros, radius + grow a side: each output value
  // then sums the same terms in the same order as the row's own values
  // alone, as WeightedSums along the row.
  std::vector<Value> padded(static_cast<std::size_t>(outWidth + 2 * radius));
  Value* const inside = padded.data() + grow + radius;
  std::int32_t bandFirst = 0;  // input rows [bandFirst, bandEnd) are in the band
  std::int32_t bandEnd = 0;

  for (std::int32_t top = std::max(firstOutput, 0); top < outHeight; top += kBandRows) {
    const std::int32_t bottom = std::min(top + kBandRows, outHeight);
    const std::int32_t first = std::clamp(top - grow - radius, 0, height);
    const std::int32_t end = std::clamp(bottom - 1 - grow + radius + 1, first, height);
    // Keep the rows still reached, filter the new ones.
    const std::int32_t kept = std::max(0, bandEnd - std::max(first, bandFirst));
    if (kept > 0) {
      std::copy_n(band.begin() + static_cast<std::ptrdiff_t>(bandEnd - kept - bandFirst) * outWidth,
                  static_cast<std::size_t>(kept) * outWidth, band.begin());
    }
    bandFirst = first;
    for (std::int32_t y = first + kept; y < end; ++y) {
      const Value* in = row(y, inside);
      Value* filtered = band.data() + static_cast<std::size_t>(y - bandFirst) * outWidth;
      if (in != inside) std::copy_n(in, width, inside);
      WeightedSum(padded.data(), 1, kernel.data(), 1, 2 * radius + 1, outWidth, filtered);
    }
    bandEnd = end;

    // Columns, a whole row of outputs at a time so the inner loop runs along memory.
    for (std::int32_t y = top; y < bottom; ++y) {
      const std::int32_t centre = y - grow;
      const std::int32_t from = std::max(-radius, -centre);
      const std::int32_t to = std::min(radius, height - 1 - centre);
      if (from <= to) {
        WeightedSum(band.data() + static_cast<std::ptrdiff_t>(centre + from - bandFirst) * outWidth, outWidth,
                    k + from, 1, to - from + 1, outWidth, result.data());
      } else {
        std::fill(result.begin(), result.end(), Value{});
      }
      store(y, static_cast<const Value*>(result.data()));
    }
  }
}

// Filters a plane of width x height values (float or RgbLanes) along both
// axes with `kernel` (odd length, symmetric), taking zeros outside the
// plane. The result is grown by `grow` on every side, (width + 2 grow) x
// (height + 2 grow), so that with grow = the kernel's radius nothing spilt
// past the edge is lost. With grow 0, `plane` may be out's own data: the
// result then replaces the plane; and the rows may be filtered in runs on
// up to `threads` threads, each from the rows it reaches, every value the
// same for any number.
template <typename Value>
void FilterSeparable(const Value* plane, std::int32_t width, std::int32_t height, const std::vector<float>& kernel,
                     std::int32_t grow, std::vector<Value>* out, std::int32_t threads = 1);

}  // namespace charveil

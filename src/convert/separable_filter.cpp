// Two one-dimensional passes, rows first; each output only visits the taps
// that land inside the plane, which is the zero padding.
#include "convert/separable_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace charveil {

std::vector<float> GaussianKernel(double sigma, std::int32_t radius) {
  std::vector<double> weights(static_cast<std::size_t>(2 * radius + 1));
  double total = 0;
  for (std::int32_t d = -radius; d <= radius; ++d) {
    weights[d + radius] = std::exp(-d * d / (2 * sigma * sigma));
    total += weights[d + radius];
  }
  std::vector<float> kernel(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i) kernel[i] = static_cast<float>(weights[i] / total);
  return kernel;
}

std::vector<float> SelfCorrelation(const std::vector<float>& kernel) {
  const auto n = static_cast<std::int32_t>(kernel.size());
  std::vector<float> result(static_cast<std::size_t>(2 * n - 1), 0.0f);
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = 0; j < n; ++j) result[i - j + n - 1] += kernel[i] * kernel[j];
  }
  return result;
}

template <typename Value>
void FilterSeparable(const Value* plane, std::int32_t width, std::int32_t height, const std::vector<float>& kernel,
                     std::int32_t grow, std::vector<Value>* out) {
  const auto radius = static_cast<std::int32_t>(kernel.size() / 2);
  const std::int32_t outWidth = width + 2 * grow;
  const std::int32_t outHeight = height + 2 * grow;
  const float* k = kernel.data() + radius;  // k[d] for d = -radius..radius
  // Rows are filtered into a band that slides down the plane, holding the
  // filtered input rows the current output rows reach. Each input row is read
  // before any output row at or above it is written, so the output may be
  // the input itself.
  constexpr std::int32_t kBandRows = 32;
  std::vector<Value> band(static_cast<std::size_t>(kBandRows + 2 * radius) * outWidth);
  std::int32_t bandFirst = 0;  // input rows [bandFirst, bandEnd) are in the band
  std::int32_t bandEnd = 0;
  out->resize(static_cast<std::size_t>(outWidth) * outHeight);

  for (std::int32_t top = 0; top < outHeight; top += kBandRows) {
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
      const Value* in = plane + static_cast<std::size_t>(y) * width;
      Value* row = band.data() + static_cast<std::size_t>(y - bandFirst) * outWidth;
      for (std::int32_t x = 0; x < outWidth; ++x) {
        const std::int32_t centre = x - grow;
        const std::int32_t from = std::max(-radius, -centre);
        const std::int32_t to = std::min(radius, width - 1 - centre);
        Value sum = {};
        for (std::int32_t d = from; d <= to; ++d) sum += k[d] * in[centre + d];
        row[x] = sum;
      }
    }
    bandEnd = end;

    // Columns, a whole row of outputs at a time so the inner loop runs along memory.
    for (std::int32_t y = top; y < bottom; ++y) {
      const std::int32_t centre = y - grow;
      const std::int32_t from = std::max(-radius, -centre);
      const std::int32_t to = std::min(radius, height - 1 - centre);
      Value* result = out->data() + static_cast<std::size_t>(y) * outWidth;
      std::fill_n(result, outWidth, Value{});
      for (std::int32_t d = from; d <= to; ++d) {
        const float w = k[d];
        const Value* in = band.data() + static_cast<std::size_t>(centre + d - bandFirst) * outWidth;
        for (std::int32_t x = 0; x < outWidth; ++x) result[x] += w * in[x];
      }
    }
  }
}

template void FilterSeparable(const float*, std::int32_t, std::int32_t, const std::vector<float>&, std::int32_t,
                              std::vector<float>*);
template void FilterSeparable(const RgbLanes*, std::int32_t, std::int32_t, const std::vector<float>&, std::int32_t,
                              std::vector<RgbLanes>*);

}  // namespace charveil

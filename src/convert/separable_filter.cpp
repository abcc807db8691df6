// The Gaussian kernels and the whole-plane form of the separable filter.
#include "convert/separable_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "convert/thread_runs.h"

namespace charveil {

// Makes normalised Gaussian weights, derives from them the kernel that stands for two passes, and
// filters whole planes with such kernels. FilterSeparable leaves the arithmetic to FilterRows,
// handing it pointers into the plane and copying out each finished row. It either writes straight
// into the output or, on several threads, into a separate plane that replaces the output at the
// end.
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
    // The weights {1/4, 1/2, 1/4} give {1, 4, 6, 4, 1} / 16. The offset n - 1 moves the lowest
    // index, at i = 0 and j = n - 1, to 0.
    for (std::int32_t j = 0; j < n; ++j) result[i - j + n - 1] += kernel[i] * kernel[j];
  }
  return result;
}

template <typename Value>
void FilterSeparable(const Value* plane, std::int32_t width, std::int32_t height, const std::vector<float>& kernel,
                     std::int32_t grow, std::vector<Value>* out, std::int32_t threads) {
  const std::int32_t outWidth = width + 2 * grow;
  // A grown result takes the single pass below whatever `threads` is.
  if (threads > 1 && grow == 0) {
    // Runs of output rows, each into a plane of its own: the runs must not
    // overwrite rows others still read.
    std::vector<Value> result(static_cast<std::size_t>(width) * height);
    // `plane` may be the data of `out`, so `out` is left alone until all runs have finished
    // reading.
    InRuns(height, threads, [&](std::int32_t first, std::int32_t end) {
      FilterRows<Value>([&](std::int32_t y, Value*) { return plane + static_cast<std::size_t>(y) * width; }, width,
                        height, kernel, 0,
                        [&](std::int32_t y, const Value* values) {
                          std::copy_n(values, width, result.data() + static_cast<std::size_t>(y) * width);
                        },
                        first, end);
    });
    *out = std::move(result);
    return;
  }
  out->resize(static_cast<std::size_t>(outWidth) * (height + 2 * grow));
  // Filtering in place (grow 0), the resize keeps the plane where it is.
  FilterRows<Value>([&](std::int32_t y, Value*) { return plane + static_cast<std::size_t>(y) * width; }, width, height,
                    kernel, grow, [&](std::int32_t y, const Value* values) {
                      std::copy_n(values, outWidth, out->data() + static_cast<std::size_t>(y) * outWidth);
                    });
}

// The template's body is in this source file, so other sources can link only to the value types
// instantiated here.
template void FilterSeparable(const float*, std::int32_t, std::int32_t, const std::vector<float>&, std::int32_t,
                              std::vector<float>*, std::int32_t);
template void FilterSeparable(const RgbLanes*, std::int32_t, std::int32_t, const std::vector<float>&, std::int32_t,
                              std::vector<RgbLanes>*, std::int32_t);

}  // namespace charveil

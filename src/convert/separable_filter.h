// Separable filtering of image planes with zeros outside the image, and the
// Gaussian kernels the distance conversion blurs with.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/rgb_lanes.h"

namespace charveil {

// exp(-d^2 / 2 sigma^2) for d = -radius..radius, scaled to sum 1.
std::vector<float> GaussianKernel(double sigma, std::int32_t radius);

// The kernel correlated with itself: twice the radius, so that filtering
// with it once is filtering with the kernel twice (with nothing cut between).
std::vector<float> SelfCorrelation(const std::vector<float>& kernel);

// Filters a plane of width x height values (float or RgbLanes) along both
// axes with `kernel` (odd length, symmetric), taking zeros outside the
// plane. The result is grown by `grow` on every side, (width + 2 grow) x
// (height + 2 grow), so that with grow = the kernel's radius nothing spilt
// past the edge is lost. With grow 0, `plane` may be out's own data: the
// result then replaces the plane.
template <typename Value>
void FilterSeparable(const Value* plane, std::int32_t width, std::int32_t height, const std::vector<float>& kernel,
                     std::int32_t grow, std::vector<Value>* out);

}  // namespace charveil

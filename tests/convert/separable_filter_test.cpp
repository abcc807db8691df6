// The separable filter against the plain double sum it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/separable_filter.h"

namespace charveil::testing {
namespace {

// Each output pixel is recomputed as a direct two-dimensional sum, for two kernels of radius 5 and
// 10, so a slip in the row pass, the column pass or the border handling shows at its own
// coordinates.
TEST(SeparableFilter, EqualsTheDirectSumWithZerosOutside) {
  struct Case {
    std::int32_t width, height, grow;
    bool inPlace;
  };
  // Planes taller than the band the rows are filtered in, narrower than the
  // kernel, grown past the edge, and filtered onto themselves.
  const std::vector<Case> cases = {{7, 90, 0, false}, {7, 90, 0, true},  {3, 2, 5, false},
                                   {40, 33, 5, false}, {1, 70, 10, false}, {25, 64, 0, true}};
  const std::vector<float> kernel = GaussianKernel(1.5, 5);
  const std::vector<float> twice = SelfCorrelation(kernel);
  for (const std::vector<float>& k : {kernel, twice}) {
    // Both kernels have odd length, so halving rounds down to the index of the middle weight: 11
    // gives 5, 21 gives 10.
    const auto radius = static_cast<std::int32_t>(k.size() / 2);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " grow " + std::to_string(c.grow) +
                   (c.inPlace ? " in place" : "") + " radius " + std::to_string(radius));
      std::vector<float> plane(static_cast<std::size_t>(c.width) * c.height);
      for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((i * 7919) % 101) / 100.0f;
      // Taken before filtering, because the in-place run overwrites the plane while the direct sum
      // still needs the unfiltered values.
      const std::vector<float> source = plane;
      std::vector<float> out;
      if (c.inPlace) {
        FilterSeparable(plane.data(), c.width, c.height, k, c.grow, &plane);
        out = plane;
      } else {
        FilterSeparable(plane.data(), c.width, c.height, k, c.grow, &out);
      }
      const std::int32_t outWidth = c.width + 2 * c.grow;
      ASSERT_EQ(out.size(), static_cast<std::size_t>(outWidth) * (c.height + 2 * c.grow));
      for (std::int32_t y = 0; y < c.height + 2 * c.grow; ++y) {
        for (std::int32_t x = 0; x < outWidth; ++x) {
          double sum = 0;
          for (std::int32_t dy = -radius; dy <= radius; ++dy) {
            for (std::int32_t dx = -radius; dx <= radius; ++dx) {
              // Output coordinates start grow pixels outside the source: with grow 5, output
              // column 0 is source column -5, and a kernel of radius 5 reaches source column 0
              // just with its last weight.
              const std::int32_t sx = x - c.grow + dx;
              const std::int32_t sy = y - c.grow + dy;
              // Skipped samples count as zero and the remaining weights are not scaled up, so
              // results fade towards and beyond the edges.
              if (sx < 0 || sy < 0 || sx >= c.width || sy >= c.height) continue;
              sum += static_cast<double>(k[dx + radius]) * k[dy + radius] * source[sy * c.width + sx];
            }
          }
          ASSERT_NEAR(out[static_cast<std::size_t>(y) * outWidth + x], sum, 1e-5) << x << "," << y;
        }
      }
    }
  }
}

// Correlating a kernel with itself multiplies its sum by itself, so 1 stays 1, and n weights
// become 2n - 1: 11 become 21.
TEST(SeparableFilter, KernelsSumToOne) {
  const std::vector<float> kernel = GaussianKernel(1.5, 5);
  for (const std::vector<float>& k : {kernel, SelfCorrelation(kernel)}) {
    double sum = 0;
    for (float w : k) sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-6);
  }
  EXPECT_EQ(GaussianKernel(1.5, 5).size(), 11u);
  EXPECT_EQ(SelfCorrelation(GaussianKernel(1.5, 5)).size(), 21u);
}

}  // namespace
}  // namespace charveil::testing

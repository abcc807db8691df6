// The separable filter against the plain double sum it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/separable_filter.h"

namespace charveil::testing {
namespace {

// Rows filtered in runs on threads, onto a new plane or onto the plane
// itself, equal the rows filtered in one pass, bit for bit: the runs'
// edges fall inside the kernel's reach and on planes shorter than it.
TEST(SeparableFilter, RunsOnThreadsEqualOnePass) {
  const std::vector<float> kernel = GaussianKernel(1.5, 5);
  for (const std::int32_t height : {1, 4, 11, 97}) {
    std::vector<float> plane(static_cast<std::size_t>(13) * height);
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<float>((i * 7919) % 101) / 100.0f;
    std::vector<float> whole;
    FilterSeparable(plane.data(), 13, height, kernel, 0, &whole);
    for (const std::int32_t threads : {2, 3, 16}) {
      SCOPED_TRACE(std::to_string(height) + " rows, " + std::to_string(threads) + " threads");
      std::vector<float> runs;
      FilterSeparable(plane.data(), 13, height, kernel, 0, &runs, threads);
      ASSERT_EQ(runs.size(), whole.size());
      EXPECT_EQ(std::memcmp(runs.data(), whole.data(), whole.size() * sizeof(float)), 0);
      std::vector<float> onto = plane;
      FilterSeparable(onto.data(), 13, height, kernel, 0, &onto, threads);
      EXPECT_EQ(std::memcmp(onto.data(), whole.data(), whole.size() * sizeof(float)), 0);
    }
  }
}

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

// The register-held sums against the plain passes that add each term into
// memory: bit for bit, over every count around the 4- and 16-value blocks
// and their tails, rows (stride 1) and columns, weights read either way.
template <typename Value>
void ExpectWeightedSumsArePlainPasses(Value (*make)(float)) {
  const std::vector<float> weights = {0.05f, -0.2f, 0.7f, 0.3f, 1e-3f, 0.11f, 0.4f};
  std::vector<Value> input(400);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = make(std::sin(0.37f * static_cast<float>(i)) * 90.0f);
  for (std::int32_t count = 0; count <= 37; ++count) {
    for (std::ptrdiff_t stride : {std::ptrdiff_t{1}, std::ptrdiff_t{40}}) {
      for (std::ptrdiff_t wstep : {std::ptrdiff_t{1}, std::ptrdiff_t{-1}}) {
        for (std::int32_t taps : {0, 1, 7}) {
          const float* w = wstep > 0 ? weights.data() : weights.data() + weights.size() - 1;
          std::vector<Value> plain(static_cast<std::size_t>(count), Value{});
          for (std::int32_t j = 0; j < taps; ++j) {
            for (std::int32_t x = 0; x < count; ++x) plain[x] += w[j * wstep] * input[j * stride + x];
          }
          std::vector<Value> fast(static_cast<std::size_t>(count), make(-1.0f));
          WeightedSum(input.data(), stride, w, wstep, taps, count, fast.data());
          for (std::int32_t x = 0; x < count; ++x) {
            ASSERT_EQ(std::memcmp(&fast[x], &plain[x], sizeof(Value)), 0)
                << "count " << count << " stride " << stride << " wstep " << wstep << " taps " << taps << " x " << x;
          }
        }
      }
    }
  }
}

TEST(SeparableFilter, WeightedSumsArePlainPasses) {
  ExpectWeightedSumsArePlainPasses<float>([](float v) { return v; });
  ExpectWeightedSumsArePlainPasses<RgbLanes>([](float v) { return RgbLanes{v, -0.5f * v, v * v, 0}; });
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

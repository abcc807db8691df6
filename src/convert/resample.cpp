// Separable box filter with fractional edge weights: every source pixel
// contributes to an output pixel in proportion to the overlap of their
// footprints, which is exact area averaging for shrinking and a gentle
// interpolation for growing.
#include "convert/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace charveil {

namespace {

struct Tap {
  std::int32_t source;
  float weight;
};

// For each of `to` output positions, the source positions of `from` it
// covers and their weights (summing to 1), flattened; starts[i] indexes the
// first tap of output i.
void BuildTaps(std::int32_t from, std::int32_t to, std::vector<Tap>* taps, std::vector<std::size_t>* starts) {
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

}  // namespace

std::vector<std::uint8_t> ResampleRgb(const RgbaImage& image, std::int32_t width, std::int32_t height) {
  std::vector<Tap> xTaps;
  std::vector<Tap> yTaps;
  std::vector<std::size_t> xStarts;
  std::vector<std::size_t> yStarts;
  BuildTaps(image.width, width, &xTaps, &xStarts);
  BuildTaps(image.height, height, &yTaps, &yStarts);

  // Horizontal pass over every source row, alpha applied (over black).
  std::vector<float> rows(static_cast<std::size_t>(image.height) * width * 3, 0.0f);
  for (std::int32_t y = 0; y < image.height; ++y) {
    float* out = rows.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::int32_t x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      for (std::size_t t = xStarts[x]; t < xStarts[x + 1]; ++t) {
        const std::uint8_t* p = image.At(xTaps[t].source, y);
        const float w = xTaps[t].weight * (p[3] / 255.0f);
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
      }
      out[3 * x] = r;
      out[3 * x + 1] = g;
      out[3 * x + 2] = b;
    }
  }

  std::vector<std::uint8_t> result(static_cast<std::size_t>(width) * height * 3);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* out = result.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::int32_t i = 0; i < width * 3; ++i) {
      float sum = 0;
      for (std::size_t t = yStarts[y]; t < yStarts[y + 1]; ++t) {
        sum += yTaps[t].weight * rows[static_cast<std::size_t>(yTaps[t].source) * width * 3 + i];
      }
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
    }
  }
  return result;
}

}  // namespace charveil

// The contrast-structure term: it scores what multi-scale SSIM's
// contrast-structure terms score, its frozen quadratic has their gradient,
// and its per-cell operations agree with the term computed whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/structure_term.h"

namespace charveil::testing {
namespace {

constexpr std::int32_t kWidth = 48;
constexpr std::int32_t kHeight = 48;
constexpr std::int32_t kCell = 4;
// The coarsest with its luminance, as multi-scale SSIM's last scale.
const std::vector<StructureScale> kScales = {{1, 0.2}, {2, 0.3}, {4, 0.5, true}};

std::vector<float> Noise(std::uint32_t seed, float low, float high) {
  std::vector<float> plane(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < plane.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    plane[i] = low + (high - low) * static_cast<float>((seed >> 8) % 1000) / 1000.0f;
  }
  return plane;
}

// A smooth ramp with an edge and noise, like a photo's luma.
std::vector<float> Photo() {
  std::vector<float> plane = Noise(5, 0, 30);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) plane[y * kWidth + x] += 3.0f * x + (y > 20 ? 80.0f : 0.0f);
  }
  return plane;
}

StructureTerm Term() { return StructureTerm(Photo(), kWidth, kHeight, kCell, kCell, kScales, 1.5, 5, 5); }

// sum of weight x log(mean cs), l cs at a scale with luminance, written out
// plainly: block means, then at every pixel the window's sums over the
// whole neighbourhood.
double PlainLogContrastStructure(const std::vector<float>& x, const std::vector<float>& y) {
  double total = 0;
  for (const StructureScale& scale : kScales) {
    const std::int32_t w = kWidth / scale.block;
    const std::int32_t h = kHeight / scale.block;
    auto reduce = [&](const std::vector<float>& plane) {
      std::vector<double> out(static_cast<std::size_t>(w) * h, 0.0);
      for (std::int32_t j = 0; j < h * scale.block; ++j) {
        for (std::int32_t i = 0; i < w * scale.block; ++i) {
          out[(j / scale.block) * w + i / scale.block] += plane[j * kWidth + i] / (scale.block * scale.block);
        }
      }
      return out;
    };
    const std::vector<double> a = reduce(x);
    const std::vector<double> b = reduce(y);
    double g[11];
    double norm = 0;
    for (int d = -5; d <= 5; ++d) norm += g[d + 5] = std::exp(-d * d / (2 * 1.5 * 1.5));
    double sum = 0;
    int count = 0;
    for (std::int32_t j = 5; j < h - 5; ++j) {
      for (std::int32_t i = 5; i < w - 5; ++i) {
        double ma = 0, mb = 0, aa = 0, bb = 0, ab = 0;
        for (int dy = -5; dy <= 5; ++dy) {
          for (int dx = -5; dx <= 5; ++dx) {
            const double weight = g[dy + 5] * g[dx + 5] / (norm * norm);
            const double va = a[(j + dy) * w + i + dx];
            const double vb = b[(j + dy) * w + i + dx];
            ma += weight * va;
            mb += weight * vb;
            aa += weight * va * va;
            bb += weight * vb * vb;
            ab += weight * va * vb;
          }
        }
        const double c1 = (0.01 * 255) * (0.01 * 255);
        const double c2 = (0.03 * 255) * (0.03 * 255);
        const double l = scale.luminance ? (2 * ma * mb + c1) / (ma * ma + mb * mb + c1) : 1.0;
        sum += l * (2 * (ab - ma * mb) + c2) / (aa - ma * ma + bb - mb * mb + c2);
        ++count;
      }
    }
    total += scale.weight * std::log(sum / count);
  }
  return total;
}

TEST(StructureTerm, ScoresMultiScaleContrastStructure) {
  const StructureTerm term = Term();
  const std::vector<float> photo = Photo();
  struct Case {
    const char* name;
    std::vector<float> drawing;
  };
  std::vector<float> close = photo;
  for (std::size_t i = 0; i < close.size(); ++i) close[i] += 10.0f * static_cast<float>(i % 3);
  std::vector<float> noisy = Noise(11, 0, 120);
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += photo[i];
  std::vector<float> dim = photo;
  for (float& v : dim) v *= 0.3f;
  const std::vector<Case> cases = {
      {"the image itself", photo},
      {"the image with a pattern", close},
      {"the image under noise", noisy},
      // Only the luminance term sees this.
      {"the image dimmed", dim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(term.LogContrastStructure(c.drawing), PlainLogContrastStructure(c.drawing, photo), 1e-4);
  }
  EXPECT_NEAR(term.LogContrastStructure(photo), 0.0, 1e-6);
  EXPECT_LT(term.LogContrastStructure(dim), -0.01) << "a dimmed drawing loses luminance";
}

TEST(StructureTerm, FrozenTermHasTheLogarithmsGradient) {
  StructureTerm term = Term();
  const std::vector<float> drawing = Noise(3, 0, 200);
  term.Freeze(drawing);
  const double frozen = term.Objective(drawing);
  const double logarithm = term.LogContrastStructure(drawing);
  for (std::uint32_t seed : {21u, 22u, 23u}) {
    SCOPED_TRACE(seed);
    const std::vector<float> direction = Noise(seed, -1, 1);
    std::vector<float> moved = drawing;
    for (std::size_t i = 0; i < moved.size(); ++i) moved[i] += 0.5f * direction[i];
    const double gain = term.LogContrastStructure(moved) - logarithm;
    const double fall = frozen - term.Objective(moved);
    ASSERT_GT(std::abs(gain), 1e-4);
    EXPECT_NEAR(fall, gain, 0.05 * std::abs(gain));
  }
}

TEST(StructureTerm, CellOperationsAgreeWithTheWholeTerm) {
  // Glyphs of 4 x 4: blank, full, a diagonal and the left half.
  std::vector<std::vector<float>> masks(4, std::vector<float>(kCell * kCell, 0.0f));
  std::fill(masks[1].begin(), masks[1].end(), 1.0f);
  for (std::int32_t i = 0; i < kCell; ++i) masks[2][i * kCell + i] = 1.0f;
  for (std::int32_t i = 0; i < kCell * kCell; ++i) masks[3][i] = i % kCell < 2 ? 1.0f : 0.0f;
  StructureTerm term = Term();
  term.SetGlyphs(masks);
  std::vector<float> drawing = Noise(9, 0, 200);
  term.Freeze(drawing);
  StructureTerm::Scratch scratch;

  struct Case {
    std::int32_t left, top;
    std::size_t from, to;
    float fromLuma, toLuma;
  };
  // Inside, on the picture's corner and edge, blank to ink and back.
  const std::vector<Case> cases = {
      {20, 20, 1, 2, 90, 160}, {0, 0, 0, 3, 0, 200}, {44, 24, 3, 1, 50, 30}, {24, 44, 2, 0, 120, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    auto draw = [&](std::size_t glyph, float luma) {
      for (std::int32_t y = 0; y < kCell; ++y) {
        for (std::int32_t x = 0; x < kCell; ++x) {
          drawing[(c.top + y) * kWidth + c.left + x] = luma * masks[glyph][y * kCell + x];
        }
      }
    };
    draw(c.from, c.fromLuma);
    term.Freeze(drawing);
    const double before = term.Objective(drawing);
    std::vector<float> field(kCell * kCell);
    term.CellField(c.left, c.top, c.from, c.fromLuma, field.data(), &scratch);
    auto predicted = [&](std::size_t glyph, float luma) {
      double linear = 0;
      for (std::int32_t i = 0; i < kCell * kCell; ++i) linear += field[i] * luma * masks[glyph][i];
      return 2 * linear + luma * luma * term.Energy(c.left, c.top, glyph);
    };
    const double change = predicted(c.to, c.toLuma) - predicted(c.from, c.fromLuma);
    term.Redraw(c.left, c.top, c.from, c.fromLuma, c.to, c.toLuma, &scratch);
    draw(c.to, c.toLuma);
    const double scale = std::max(std::abs(before), 1e-3);
    EXPECT_NEAR(term.Objective(drawing) - before, change, 1e-4 * scale);

    const std::vector<std::vector<float>> fresh = term.FieldFromScratch(drawing);
    for (std::size_t s = 0; s < fresh.size(); ++s) {
      float largest = 0;
      float worst = 0;
      for (std::size_t i = 0; i < fresh[s].size(); ++i) {
        largest = std::max(largest, std::abs(fresh[s][i]));
        worst = std::max(worst, std::abs(fresh[s][i] - term.Field()[s][i]));
      }
      EXPECT_LE(worst, 1e-4f * largest) << "scale " << s;
    }
  }
}

}  // namespace
}  // namespace charveil::testing

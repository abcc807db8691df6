// The contrast-structure term: it scores what multi-scale SSIM's
// contrast-structure terms score, its frozen quadratic has their gradient,
// and its per-cell operations agree with the term computed whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "convert/structure_term.h"

namespace charveil::testing {
namespace {

// A picture, its cells and the term's scales.
struct Picture {
  const char* name;
  std::int32_t width, height, cellWidth, cellHeight;
  std::vector<StructureScale> scales;
};
const std::vector<Picture> kPictures = {
    // Blocks that tile the cells and the picture; the coarsest with its
    // luminance, as multi-scale SSIM's last scale.
    {"tiling", 48, 48, 4, 4, {{1, 0.2}, {2, 0.3}, {4, 0.5, true}}},
    // Blocks of 4 and 8 straddle the 6 x 4 cells' sides (and 16 their
    // tops), and the picture's last blocks are only partly filled.
    {"straddling", 252, 236, 6, 4, {{2, 0.2}, {4, 0.3, true}, {8, 0.3}, {16, 0.2, true}}},
};

// The setup the helpers below work in.
const Picture* setup = &kPictures[0];

std::vector<float> Noise(std::uint32_t seed, float low, float high) {
  const std::int32_t kWidth = setup->width;
  const std::int32_t kHeight = setup->height;
  std::vector<float> plane(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < plane.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    plane[i] = low + (high - low) * static_cast<float>((seed >> 8) % 1000) / 1000.0f;
  }
  return plane;
}

// A smooth ramp with an edge and noise, like a photo's luma.
std::vector<float> Photo() {
  const std::int32_t kWidth = setup->width;
  const std::int32_t kHeight = setup->height;
  std::vector<float> plane = Noise(5, 0, 30);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) plane[y * kWidth + x] += 3.0f * x + (y > 20 ? 80.0f : 0.0f);
  }
  return plane;
}

StructureTerm Term() {
  return StructureTerm(Photo().data(), setup->width, setup->height, setup->cellWidth, setup->cellHeight,
                       setup->scales, 1.5, 5, 5);
}

// sum of weight x log(mean cs), l cs at a scale with luminance, written out
// plainly: block means, then at every pixel the window's sums over the
// whole neighbourhood.
double PlainLogContrastStructure(const std::vector<float>& x, const std::vector<float>& y) {
  const std::int32_t kWidth = setup->width;
  double total = 0;
  for (const StructureScale& scale : setup->scales) {
    // Whole blocks only, as multi-scale SSIM's halving keeps.
    const std::int32_t w = kWidth / scale.block;
    const std::int32_t h = setup->height / scale.block;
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
  for (const Picture& each : kPictures) {
  SCOPED_TRACE(each.name);
  setup = &each;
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
}

TEST(StructureTerm, FrozenTermHasTheLogarithmsGradient) {
  for (const Picture& each : kPictures) {
  SCOPED_TRACE(each.name);
  setup = &each;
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
}

TEST(StructureTerm, CellOperationsAgreeWithTheWholeTerm) {
  for (const Picture& each : kPictures) {
    SCOPED_TRACE(each.name);
    setup = &each;
    const std::int32_t cw = each.cellWidth;
    const std::int32_t ch = each.cellHeight;
    const std::int32_t columns = each.width / cw;
    const std::int32_t rows = each.height / ch;
    // Glyphs: blank, full, a diagonal and the left half.
    std::vector<std::vector<float>> masks(4, std::vector<float>(static_cast<std::size_t>(cw) * ch, 0.0f));
    std::fill(masks[1].begin(), masks[1].end(), 1.0f);
    for (std::int32_t i = 0; i < std::min(cw, ch); ++i) masks[2][i * cw + i] = 1.0f;
    for (std::int32_t i = 0; i < cw * ch; ++i) masks[3][i] = i % cw < cw / 2 ? 1.0f : 0.0f;
    StructureTerm term = Term();
    term.SetGlyphs(masks);
    std::vector<float> drawing = Noise(9, 0, 200);
    term.Freeze(drawing);
    StructureTerm::Scratch scratch;

    struct Case {
      std::int32_t column, row;
      std::size_t from, to;
      float fromLuma, toLuma;
    };
    // Inside (at two places in the blocks), on the picture's corner and
    // edges, blank to ink and back.
    const std::vector<Case> cases = {{5, 5, 1, 2, 90, 160},
                                     {6, 7, 2, 3, 40, 220},
                                     {0, 0, 0, 3, 0, 200},
                                     {columns - 1, rows / 2, 3, 1, 50, 30},
                                     {columns / 2, rows - 1, 2, 0, 120, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
      const std::int32_t left = c.column * cw;
      const std::int32_t top = c.row * ch;
      auto draw = [&](std::size_t glyph, float luma) {
        for (std::int32_t y = 0; y < ch; ++y) {
          for (std::int32_t x = 0; x < cw; ++x) {
            drawing[(top + y) * each.width + left + x] = luma * masks[glyph][y * cw + x];
          }
        }
      };
      draw(c.from, c.fromLuma);
      term.Freeze(drawing);
      const double before = term.Objective(drawing);
      std::vector<float> field(static_cast<std::size_t>(cw) * ch);
      term.CellField(left, top, c.from, c.fromLuma, field.data(), &scratch);
      // A shortlist's estimates are the whole set's, bit for bit, and the
      // glyphs off the list are left alone.
      std::vector<float> all(masks.size());
      std::vector<float> listed(masks.size(), -1.0f);
      term.GlyphEnergies(left, top, all.data(), &scratch);
      const std::uint16_t list[] = {3, 1};
      term.GlyphEnergies(left, top, listed.data(), &scratch, list, 2);
      EXPECT_EQ(listed[3], all[3]);
      EXPECT_EQ(listed[1], all[1]);
      EXPECT_EQ(listed[0], -1.0f);
      EXPECT_EQ(listed[2], -1.0f);
      auto predicted = [&](std::size_t glyph, float luma) {
        double linear = 0;
        for (std::int32_t i = 0; i < cw * ch; ++i) linear += field[i] * luma * masks[glyph][i];
        return 2 * linear + luma * luma * term.Energy(left, top, glyph);
      };
      const double change = predicted(c.to, c.toLuma) - predicted(c.from, c.fromLuma);
      term.Redraw(left, top, c.from, c.fromLuma, c.to, c.toLuma, &scratch);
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
}

// Made, given its glyphs and frozen on threads, the term is the one made on
// this thread alone, value for value: runs of rows at every scale (more
// threads than the coarsest scale has rows too) and runs of glyphs.
TEST(StructureTerm, TheThreadsItIsMadeOnChangeNothing) {
  for (const Picture& each : kPictures) {
    SCOPED_TRACE(each.name);
    setup = &each;
    const std::int32_t cw = each.cellWidth;
    const std::int32_t ch = each.cellHeight;
    std::vector<std::vector<float>> masks;
    for (std::uint32_t seed = 1; seed <= 7; ++seed) {
      std::vector<float> mask = Noise(seed, 0, 2);
      mask.resize(static_cast<std::size_t>(cw) * ch);
      for (float& v : mask) v = v >= 1 ? 1.0f : 0.0f;
      masks.push_back(mask);
    }
    const std::vector<float> photo = Photo();
    const std::vector<float> drawing = Noise(9, 0, 200);
    auto made = [&](std::int32_t threads) {
      StructureTerm term(photo.data(), each.width, each.height, cw, ch, each.scales, 1.5, 5, 5, threads);
      term.SetGlyphs(masks, threads);
      term.Freeze(drawing);
      return term;
    };
    const StructureTerm alone = made(1);
    StructureTerm::Scratch scratch;
    std::vector<float> expected(masks.size());
    std::vector<float> got(masks.size());
    for (std::int32_t threads : {2, 3, 16}) {
      SCOPED_TRACE(threads);
      const StructureTerm shared = made(threads);
      EXPECT_EQ(shared.Field(), alone.Field());
      EXPECT_EQ(shared.Objective(drawing), alone.Objective(drawing));
      for (const auto& [left, top] : {std::pair{0, 0}, std::pair{5 * cw, 3 * ch}, std::pair{7 * cw, 6 * ch}}) {
        alone.GlyphEnergies(left, top, expected.data(), &scratch);
        shared.GlyphEnergies(left, top, got.data(), &scratch);
        EXPECT_EQ(got, expected);
        for (std::size_t g = 0; g < masks.size(); ++g) {
          EXPECT_EQ(shared.Energy(left, top, g), alone.Energy(left, top, g)) << "glyph " << g;
        }
      }
    }
  }
}

}  // namespace
}  // namespace charveil::testing

// Least-squares glyph choice. For a cell with pixels p and a glyph with ink
// set I of n pixels drawn in colour c, the squared error is
//   sum over I of |p - c|^2 + sum outside I of |p|^2,
// which the mean c = S / n of the pixels under the ink (S their sum) makes
//   sum over the cell of |p|^2 - |S|^2 / n.
// The first term is the same for every glyph, so the best glyph is the one
// with the largest |S|^2 / n, and each costs one pass over its ink pixels.
#include "convert/glyph_ink.h"

#include <algorithm>
#include <cstddef>

namespace charveil {

bool GlyphInk::HasInk(std::int32_t code) const {
  const std::uint8_t* mask = Mask(code);
  return std::any_of(mask, mask + static_cast<std::size_t>(width) * height, [](std::uint8_t v) { return v != 0; });
}

bool ReadGlyphInk(const OFnt& font, GlyphInk* ink, std::string* error) {
  if (font.glyphWidth == 0 || font.glyphHeight == 0 || font.strip == nullptr ||
      font.strip->store->pixels == nullptr) {
    *error = "the font has no glyphs";
    return false;
  }
  ink->width = font.glyphWidth;
  ink->height = font.glyphHeight;
  ink->masks.assign(static_cast<std::size_t>(ink->width) * ink->height * 256, 0);
  const OBitmap& strip = *font.strip;
  for (std::int32_t code = 0; code < 256; ++code) {
    const std::int32_t left = (code % 16) * ink->width;
    const std::int32_t top = (code / 16) * ink->height;
    if (left + ink->width > strip.width() || top + ink->height > strip.height()) continue;
    std::uint8_t* mask = ink->masks.data() + static_cast<std::size_t>(code) * ink->width * ink->height;
    for (std::int32_t y = 0; y < ink->height; ++y) {
      const std::uint8_t* row = strip.Row(top + y) + 3 * left;
      for (std::int32_t x = 0; x < ink->width; ++x) {
        *mask++ = row[3 * x] != 0 ? 1 : 0;
      }
    }
  }
  return true;
}

std::vector<InkCandidate> InkCandidates(const GlyphInk& ink, const std::vector<std::uint8_t>& codes) {
  std::vector<InkCandidate> candidates;
  candidates.reserve(codes.size());
  for (std::uint8_t code : codes) {
    InkCandidate candidate{code, {}};
    const std::uint8_t* mask = ink.Mask(code);
    for (std::int32_t i = 0; i < ink.width * ink.height; ++i) {
      if (mask[i] != 0) candidate.ink.push_back(i);
    }
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

std::size_t LeastSquaresGlyph(const std::vector<InkCandidate>& candidates, const CellPixels& cell, double sum[3]) {
  double bestScore = -1.0;
  std::size_t best = 0;
  auto consider = [&](std::size_t i, const double s[3]) {
    const auto n = static_cast<double>(candidates[i].ink.size());
    const double score = n == 0 ? 0.0 : (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / n;
    if (score > bestScore) {
      bestScore = score;
      best = i;
      std::copy(s, s + 3, sum);
    }
  };
  // Two candidates at a time, the additions of their sums interleaved so
  // that two chains of them run side by side; each sum takes the terms
  // SumUnderInk takes, in its order.
  std::size_t i = 0;
  for (; i + 1 < candidates.size(); i += 2) {
    const std::vector<std::int32_t>& first = candidates[i].ink;
    const std::vector<std::int32_t>& second = candidates[i + 1].ink;
    RgbLanes sums[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    const std::size_t both = std::min(first.size(), second.size());
    for (std::size_t j = 0; j < both; ++j) {
      sums[0] += cell.pixels[first[j]];
      sums[1] += cell.pixels[second[j]];
    }
    for (std::size_t j = both; j < first.size(); ++j) sums[0] += cell.pixels[first[j]];
    for (std::size_t j = both; j < second.size(); ++j) sums[1] += cell.pixels[second[j]];
    for (int k = 0; k < 2; ++k) {
      const double s[3] = {sums[k][0], sums[k][1], sums[k][2]};
      consider(i + k, s);
    }
  }
  if (i < candidates.size()) {
    double s[3];
    SumUnderInk(candidates[i], cell, s);
    consider(i, s);
  }
  return best;
}

}  // namespace charveil

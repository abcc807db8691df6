// A cell's part of the objective, its glyph g and colour c free and the rest
// held, is (per channel) 2 c b + a_g c^2 plus a constant, where q = Q minus
// the cell's own stencil contribution, b is q summed over g's ink and a_g the
// stencil summed over that ink. So the best colour is -b / a_g clamped to
// [0, 1], every glyph costs one sum under its ink as in the per-pixel
// method, and the blank glyph costs nothing but its neighbour price.
#include "common/distance_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "common/resample.h"
#include "common/separable_filter.h"

namespace charveil::tools {

namespace {

// Fits a grid of coloured glyphs to an image so that the drawing, seen through a blur, comes close
// to it. The constructor turns the image into a linear-light target, filters each candidate glyph
// into a stencil and picks a starting glyph and colour per cell. From then on field_ holds the
// doubly blurred difference of drawing minus target. Sweep reads it to re-choose one cell at a
// time and must update it with each change. ConvertByDistance repeats sweeps until the glyphs
// settle, and Picture turns the result into codes and sRGB bytes.
float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float LinearToSrgb(float t) { return t <= 0.0031308f ? t * 12.92f : 1.055f * std::pow(t, 1.0f / 2.4f) - 0.055f; }

// Linear light of every sRGB byte.
std::array<float, 256> LinearTable() {
  std::array<float, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = SrgbToLinear(static_cast<float>(i) / 255.0f);
  return table;
}

}  // namespace

// candidates_, stencils_ and stencilInk_ run in parallel: one index means the same glyph in all
// three. cellGlyph_ stores that index, not the character code. The self-correlated kernel reaches
// twice the blur's radius, and a stencil grows by that reach on both sides: with radius 3, a glyph
// 8 wide has reach 6 and a stencil 8 + 12 = 20 wide.
DistanceFit::DistanceFit(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                         const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters)
    : parameters_(parameters),
      grid_(grid),
      glyphWidth_(ink.width),
      glyphHeight_(ink.height),
      width_(grid.columns * ink.width),
      height_(grid.rows * ink.height),
      candidates_(InkCandidates(ink, codes)),
      blur_(GaussianKernel(parameters.sigma, parameters.radius)),
      twiceBlur_(SelfCorrelation(blur_)),
      stencilReach_(2 * parameters.radius),
      stencilWidth_(ink.width + 4 * parameters.radius),
      stencilHeight_(ink.height + 4 * parameters.radius) {
  const std::int32_t cellPixels = glyphWidth_ * glyphHeight_;

  // Stencils: each glyph's ink filtered with A, grown by A's reach.
  for (const InkCandidate& candidate : candidates_) {
    std::vector<float> mask(static_cast<std::size_t>(cellPixels), 0.0f);
    for (std::int32_t i : candidate.ink) mask[i] = 1.0f;
    std::vector<float> stencil;
    FilterSeparable(mask.data(), glyphWidth_, glyphHeight_, twiceBlur_, stencilReach_, &stencil);
    double onInk = 0;
    // Gives a_g, the factor of c^2 in the objective. Ink indices count within the glyph, so the
    // reach is added to land inside the larger stencil: at width 8 and reach 6, ink index 10 is
    // row 1, column 2, which is stencil row 7, column 8.
    for (std::int32_t i : candidate.ink) {
      onInk += stencil[static_cast<std::size_t>(i / glyphWidth_ + stencilReach_) * stencilWidth_ + i % glyphWidth_ +
                       stencilReach_];
    }
    // The stencil is moved away here, so the sum over the ink has to be complete by now.
    stencils_.push_back(std::move(stencil));
    stencilInk_.push_back(onInk);
  }

  // The target: linear light with the highlights squeezed under what the
  // densest glyph can show, hue kept (all channels scaled alike).
  std::size_t densest = 0;
  for (const InkCandidate& candidate : candidates_) densest = std::max(densest, candidate.ink.size());
  // The mean light of a cell filled with the densest glyph at full colour, scaled by the headroom.
  // With headroom 1 and 40 ink pixels of 128, it is 0.3125.
  const double reach = parameters_.headroom * static_cast<double>(densest) / cellPixels;
  // A set of only faint glyphs puts the knee below the reach.
  const double knee = std::min(parameters_.knee, reach / 2);
  const std::vector<std::uint8_t> rgb = ResampleRgb(image, width_, height_);
  const std::array<float, 256> linear = LinearTable();
  // The resampled bytes are interleaved R, G, B, while target_ holds three whole planes, channel c
  // starting at c * PlaneSize(). The field and the error use the same layout.
  target_.resize(PlaneSize() * 3);
  for (std::size_t p = 0; p < PlaneSize(); ++p) {
    const float t[3] = {linear[rgb[3 * p]], linear[rgb[3 * p + 1]], linear[rgb[3 * p + 2]]};
    const float v = std::max({t[0], t[1], t[2]});
    float scale = 1.0f;
    // The second test matters when no candidate has ink: reach is then 0, and the division below
    // would be by zero.
    if (v > knee && reach > knee) {
      // The curve leaves the knee with slope 1 and approaches the reach without passing it. With
      // knee 0.2 and reach 0.4, a brightest channel of 0.6 becomes 0.2 + 0.2 * (1 - e^-2), about
      // 0.373, so the three channels are scaled by about 0.62.
      scale = static_cast<float>((knee + (reach - knee) * (1 - std::exp(-(v - knee) / (reach - knee)))) / v);
    }
    for (int c = 0; c < 3; ++c) target_[c * PlaneSize() + p] = t[c] * scale;
  }

  // Start: the least-squares glyph on T, coloured so the cell's mean is T's.
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  cellGlyph_.resize(cells);
  cellColour_.assign(cells * 3, 0.0f);
  // Sized before the plane pointers below are taken from it, since a later resize could leave them
  // dangling. Sweep reuses the same buffer for q.
  cellScratch_.resize(static_cast<std::size_t>(cellPixels) * 3);
  const CellPlanes planes{{cellScratch_.data(), cellScratch_.data() + cellPixels, cellScratch_.data() + 2 * cellPixels}};
  for (std::int32_t row = 0; row < grid.rows; ++row) {
    for (std::int32_t column = 0; column < grid.columns; ++column) {
      double total[3] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        for (std::int32_t y = 0; y < glyphHeight_; ++y) {
          const float* from = target_.data() + c * PlaneSize() +
                              static_cast<std::size_t>(row * glyphHeight_ + y) * width_ + column * glyphWidth_;
          float* to = cellScratch_.data() + c * cellPixels + y * glyphWidth_;
          for (std::int32_t x = 0; x < glyphWidth_; ++x) {
            to[x] = from[x];
            total[c] += from[x];
          }
        }
      }
      double underInk[3];
      const std::size_t cell = static_cast<std::size_t>(row) * grid.columns + column;
      const std::size_t glyph = LeastSquaresGlyph(candidates_, planes, underInk);
      cellGlyph_[cell] = glyph;
      const auto n = static_cast<double>(candidates_[glyph].ink.size());
      for (int c = 0; c < 3; ++c) {
        // Ink of colour total / n spread over the cell gives the target's mean: a total of 16 over
        // 32 ink pixels gives 0.5, and 32 * 0.5 is 16 again. A sum larger than the ink can carry
        // is cut to 1. A glyph without ink gets black, which also avoids dividing by zero.
        cellColour_[cell * 3 + c] = n == 0 ? 0.0f : static_cast<float>(std::clamp(total[c] / n, 0.0, 1.0));
      }
    }
  }
  // Needs the glyph and colour of each cell, so it comes last. Sweep then keeps the field current
  // by differences.
  field_ = FieldFromScratch();
}

// Drawing minus target, by plane. Paper is black and adds nothing, so the error starts as the
// negated target and gains the cell's colour on ink pixels alone.
std::vector<float> DistanceFit::RenderError() const {
  std::vector<float> error(target_.size());
  for (std::size_t i = 0; i < error.size(); ++i) error[i] = -target_[i];
  for (std::int32_t row = 0; row < grid_.rows; ++row) {
    for (std::int32_t column = 0; column < grid_.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * grid_.columns + column;
      for (std::int32_t i : candidates_[cellGlyph_[cell]].ink) {
        const std::size_t p = static_cast<std::size_t>(row * glyphHeight_ + i / glyphWidth_) * width_ +
                              column * glyphWidth_ + i % glyphWidth_;
        for (int c = 0; c < 3; ++c) error[c * PlaneSize() + p] += cellColour_[cell * 3 + c];
      }
    }
  }
  return error;
}

// Filters each plane of the error with the doubled kernel and no growth, so the field has the
// target's size and can be indexed like it.
std::vector<float> DistanceFit::FieldFromScratch() const {
  const std::vector<float> error = RenderError();
  std::vector<float> field(error.size());
  std::vector<float> plane;
  for (int c = 0; c < 3; ++c) {
    FilterSeparable(error.data() + c * PlaneSize(), width_, height_, twiceBlur_, 0, &plane);
    std::copy(plane.begin(), plane.end(), field.begin() + static_cast<std::ptrdiff_t>(c * PlaneSize()));
  }
  return field;
}

// Blurring once and squaring gives the same quadratic form that Sweep lowers through the doubled
// kernel. The error is grown by the radius first, so that light blurred past the picture's edge
// counts too. It works from the cells and the target, not from field_, so rounding gathered there
// does not enter.
double DistanceFit::Objective() const {
  const std::vector<float> error = RenderError();
  double sum = 0;
  std::vector<float> blurred;
  for (int c = 0; c < 3; ++c) {
    FilterSeparable(error.data() + c * PlaneSize(), width_, height_, blur_, parameters_.radius, &blurred);
    for (float v : blurred) sum += static_cast<double>(v) * v;
  }
  std::int32_t differing = 0;
  auto code = [&](std::int32_t column, std::int32_t row) {
    return candidates_[cellGlyph_[static_cast<std::size_t>(row) * grid_.columns + column]].code;
  };
  for (std::int32_t row = 0; row < grid_.rows; ++row) {
    for (std::int32_t column = 0; column < grid_.columns; ++column) {
      // Looking just right and down counts each neighbouring pair once: a 2 x 2 grid of four
      // different codes costs 4 times beta.
      if (column + 1 < grid_.columns && code(column, row) != code(column + 1, row)) ++differing;
      if (row + 1 < grid_.rows && code(column, row) != code(column, row + 1)) ++differing;
    }
  }
  return sum + parameters_.beta * differing;
}

// Adds (sign 1) or removes (sign -1) one cell's drawing in the field, touching only the pixels its
// stencil covers.
void DistanceFit::AddStencil(std::int32_t column, std::int32_t row, std::size_t glyph, const float colour[3],
                             float sign) {
  const std::vector<float>& stencil = stencils_[glyph];
  const std::int32_t left = column * glyphWidth_ - stencilReach_;
  const std::int32_t top = row * glyphHeight_ - stencilReach_;
  // Cuts the stencil to the picture. With reach 6, column 0 has left = -6, so copying starts at
  // stencil column 6, which is picture column 0. In a picture 80 wide, a glyph 8 wide in column 9
  // has left = 66, so a stencil 20 wide stops at 14.
  const std::int32_t x0 = std::max(0, -left);
  const std::int32_t x1 = std::min(stencilWidth_, width_ - left);
  const std::int32_t y0 = std::max(0, -top);
  const std::int32_t y1 = std::min(stencilHeight_, height_ - top);
  for (int c = 0; c < 3; ++c) {
    const float weight = sign * colour[c];
    if (weight == 0.0f) continue;
    float* plane = field_.data() + c * PlaneSize();
    for (std::int32_t y = y0; y < y1; ++y) {
      const float* from = stencil.data() + static_cast<std::size_t>(y) * stencilWidth_;
      float* to = plane + static_cast<std::size_t>(top + y) * width_ + left;
      for (std::int32_t x = x0; x < x1; ++x) to[x] += weight * from[x];
    }
  }
}

// Fills codes from the front and returns how many are valid: four inside the grid, fewer at its
// edges, none in a grid of one cell. Entries past the count are left unset.
std::int32_t DistanceFit::CellNeighbourCodes(std::int32_t column, std::int32_t row, std::uint8_t codes[4]) const {
  std::int32_t count = 0;
  auto add = [&](std::int32_t c, std::int32_t r) {
    codes[count++] = candidates_[cellGlyph_[static_cast<std::size_t>(r) * grid_.columns + c]].code;
  };
  if (column > 0) add(column - 1, row);
  if (column + 1 < grid_.columns) add(column + 1, row);
  if (row > 0) add(column, row - 1);
  if (row + 1 < grid_.rows) add(column, row + 1);
  return count;
}

// Visits cells in row order, and each choice already sees the new glyphs and colours of the cells
// before it. Returns how many cells changed their code; a change of colour alone is applied but
// not counted.
std::int32_t DistanceFit::Sweep() {
  const std::int32_t cellPixels = glyphWidth_ * glyphHeight_;
  const CellPlanes q{{cellScratch_.data(), cellScratch_.data() + cellPixels, cellScratch_.data() + 2 * cellPixels}};
  std::int32_t changed = 0;
  for (std::int32_t row = 0; row < grid_.rows; ++row) {
    for (std::int32_t column = 0; column < grid_.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * grid_.columns + column;
      const std::size_t oldGlyph = cellGlyph_[cell];
      const float oldColour[3] = {cellColour_[cell * 3], cellColour_[cell * 3 + 1], cellColour_[cell * 3 + 2]};

      // q on the cell: the field without this cell's own drawing.
      const std::vector<float>& own = stencils_[oldGlyph];
      for (int c = 0; c < 3; ++c) {
        for (std::int32_t y = 0; y < glyphHeight_; ++y) {
          const float* from = field_.data() + c * PlaneSize() +
                              static_cast<std::size_t>(row * glyphHeight_ + y) * width_ + column * glyphWidth_;
          const float* stencil = own.data() + static_cast<std::size_t>(y + stencilReach_) * stencilWidth_ + stencilReach_;
          float* to = cellScratch_.data() + c * cellPixels + y * glyphWidth_;
          // The cell's own share of the field is its colour times its stencil, read here from the
          // part over the glyph itself, past the border. What is left does not depend on the glyph
          // now in the cell, so the candidates compete on equal terms.
          for (std::int32_t x = 0; x < glyphWidth_; ++x) to[x] = from[x] - oldColour[c] * stencil[x];
        }
      }

      std::uint8_t neighbours[4];
      const std::int32_t neighbourCount = CellNeighbourCodes(column, row, neighbours);
      double bestScore = 0;
      // An index past the end means nothing is chosen yet, so the first candidate is taken
      // whatever its score. Later ones must be strictly better, so a tie keeps the earlier
      // candidate.
      std::size_t best = candidates_.size();
      float bestColour[3] = {0, 0, 0};
      for (std::size_t g = 0; g < candidates_.size(); ++g) {
        std::int32_t differing = 0;
        for (std::int32_t i = 0; i < neighbourCount; ++i) differing += neighbours[i] != candidates_[g].code ? 1 : 0;
        double score = parameters_.beta * differing;
        float colour[3] = {0, 0, 0};
        const double a = stencilInk_[g];
        // A glyph without ink has a = 0: it has no colour to solve for, and its score stays at the
        // neighbour price.
        if (a > 0) {
          double b[3];
          SumUnderInk(candidates_[g], q, b);
          for (int c = 0; c < 3; ++c) {
            // 2 c b + a c^2 is lowest at c = -b / a, and because the parabola opens upward,
            // clamping gives the best colour within range. With a = 20 and b = -8, c is 0.4 and
            // adds -3.2 to the score; with b = -30, 1.5 is cut to 1 and adds -40.
            const double value = std::clamp(-b[c] / a, 0.0, 1.0);
            colour[c] = static_cast<float>(value);
            score += 2 * value * b[c] + a * value * value;
          }
        }
        if (best == candidates_.size() || score < bestScore) {
          bestScore = score;
          best = g;
          std::copy(colour, colour + 3, bestColour);
        }
      }

      // An unchanged cell is left alone, which saves two stencil passes and keeps their rounding
      // out of the field.
      if (best == oldGlyph && std::equal(bestColour, bestColour + 3, oldColour)) continue;
      // The field must change together with the cell: the old drawing comes out with its old
      // colour and the new one goes in. Otherwise later cells would be fitted against a picture
      // that is not there.
      AddStencil(column, row, oldGlyph, oldColour, -1.0f);
      AddStencil(column, row, best, bestColour, 1.0f);
      cellGlyph_[cell] = best;
      std::copy(bestColour, bestColour + 3, cellColour_.begin() + static_cast<std::ptrdiff_t>(cell * 3));
      if (candidates_[best].code != candidates_[oldGlyph].code) ++changed;
    }
  }
  return changed;
}

// Cell colours are linear and within [0, 1], so the sRGB bytes stay within 0..255; linear 0.5, for
// example, is written as 188.
PictureContent DistanceFit::Picture() const {
  PictureContent picture;
  picture.width = grid_.columns;
  picture.height = grid_.rows;
  picture.glyphs.resize(cellGlyph_.size());
  picture.colors.resize(cellGlyph_.size() * 3);
  for (std::size_t cell = 0; cell < cellGlyph_.size(); ++cell) {
    const InkCandidate& glyph = candidates_[cellGlyph_[cell]];
    picture.glyphs[cell] = glyph.code;
    for (int c = 0; c < 3; ++c) {
      // A blank cell's colour never shows; it is written as black.
      picture.colors[cell * 3 + c] =
          glyph.ink.empty() ? 0
                            : static_cast<std::uint8_t>(std::lround(255.0f * LinearToSrgb(cellColour_[cell * 3 + c])));
    }
  }
  return picture;
}

PictureContent ConvertByDistance(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                                 const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters) {
  DistanceFit fit(image, ink, grid, codes, parameters);
  for (std::int32_t sweep = 0; sweep < parameters.maxSweeps; ++sweep) {
    // Stops once a sweep changes no code, even if colours still moved. With maxSweeps at 0 the
    // starting fit is returned as it is.
    if (fit.Sweep() == 0) break;
  }
  return fit.Picture();
}

}  // namespace charveil::tools

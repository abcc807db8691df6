// A cell's part of the objective, its glyph g and colour c free and the rest
// held, is (per channel) 2 c b + a_g c^2 plus a constant, both terms being
// quadratic in the drawing with symmetric operators (their sum K), where q = Q minus
// the cell's own stencil contribution, b is q summed over g's ink and a_g the
// stencil summed over that ink. So the best colour is -b / a_g clamped to
// [0, 1], every glyph costs one sum under its ink as in the per-pixel
// method, and the blank glyph costs nothing but its neighbour price.
#include "convert/distance_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "convert/resample.h"
#include "convert/separable_filter.h"

namespace charveil {

namespace {

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Linear light of every sRGB byte.
std::array<float, 256> LinearTable() {
  std::array<float, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = SrgbToLinear(static_cast<float>(i) / 255.0f);
  return table;
}

// The linear value halfway between each sRGB byte and the next, so that a
// byte is the count of the steps below a value: round(255 x sRGB(value)).
std::array<float, 255> ByteSteps() {
  std::array<float, 255> steps{};
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = SrgbToLinear((static_cast<float>(i) + 0.5f) / 255.0f);
  return steps;
}

const std::array<float, 255> kByteSteps = ByteSteps();

std::uint8_t SrgbByte(float linear) {
  return static_cast<std::uint8_t>(std::upper_bound(kByteSteps.begin(), kByteSteps.end(), linear) - kByteSteps.begin());
}

}  // namespace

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
      structureBlur_(GaussianKernel(parameters.structureSigma, parameters.structureRadius)),
      twiceStructureBlur_(SelfCorrelation(structureBlur_)),
      stencilReach_(2 * std::max(parameters.radius, parameters.structureRadius)),
      stencilWidth_(ink.width + 2 * stencilReach_),
      stencilHeight_(ink.height + 2 * stencilReach_) {
  const std::int32_t cellPixels = glyphWidth_ * glyphHeight_;

  double coverage = 0;
  for (const InkCandidate& candidate : candidates_) coverage += static_cast<double>(candidate.ink.size());
  coverage /= static_cast<double>(candidates_.size()) * cellPixels;
  // Never above the weight itself: no font denser than the reference was tried.
  structureWeight_ = static_cast<float>(
      parameters_.structureWeight *
      std::min(1.0, std::pow(coverage / parameters_.inkReference, parameters_.inkExponent)));

  // Stencils: each glyph's ink filtered with K, grown by K's reach.
  for (const InkCandidate& candidate : candidates_) {
    std::vector<float> mask(static_cast<std::size_t>(cellPixels), 0.0f);
    for (std::int32_t i : candidate.ink) mask[i] = 1.0f;
    std::vector<float> stencil;
    std::vector<float> structure;
    FilterSeparable(mask.data(), glyphWidth_, glyphHeight_, twiceBlur_, stencilReach_, &stencil);
    FilterSeparable(mask.data(), glyphWidth_, glyphHeight_, twiceStructureBlur_, stencilReach_, &structure);
    for (std::size_t i = 0; i < stencil.size(); ++i) stencil[i] += structureWeight_ * structure[i];
    double onInk = 0;
    for (std::int32_t i : candidate.ink) {
      onInk += stencil[static_cast<std::size_t>(i / glyphWidth_ + stencilReach_) * stencilWidth_ + i % glyphWidth_ +
                       stencilReach_];
    }
    inkMasks_.resize(inkMasks_.size() + static_cast<std::size_t>(cellPixels), 0);
    for (std::int32_t i : candidate.ink) inkMasks_[inkMasks_.size() - cellPixels + i] = 1;
    stencils_.push_back(std::move(stencil));
    stencilInk_.push_back(onInk);
    stencilInkInverse_.push_back(onInk > 0 ? 1 / onInk : 0);
  }

  // The target: linear light with the highlights squeezed under what the
  // densest glyph can show, hue kept (all channels scaled alike). The
  // squeeze depends only on the brightest channel's byte, so it is a table.
  std::size_t densest = 0;
  for (const InkCandidate& candidate : candidates_) densest = std::max(densest, candidate.ink.size());
  const double reach = parameters_.headroom * static_cast<double>(densest) / cellPixels;
  // A set of only faint glyphs puts the knee below the reach.
  const double knee = std::min(parameters_.knee, reach / 2);
  linear_ = LinearTable();
  for (std::size_t i = 0; i < squeeze_.size(); ++i) {
    const double v = linear_[i];
    squeeze_[i] = v > knee && reach > knee
                      ? static_cast<float>((knee + (reach - knee) * (1 - std::exp(-(v - knee) / (reach - knee)))) / v)
                      : 1.0f;
  }
  source_ = ResampleRgb(image, width_, height_);

  // Start: the least-squares glyph on T, coloured so the cell's mean is T's.
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  cellGlyph_.resize(cells);
  cellColour_.assign(cells, Rgb{0, 0, 0, 0});
  cellStale_.assign(cells, 1);
  std::vector<float> cellTarget(static_cast<std::size_t>(cellPixels) * 3);
  const CellPlanes planes{{cellTarget.data(), cellTarget.data() + cellPixels, cellTarget.data() + 2 * cellPixels}};
  for (std::int32_t row = 0; row < grid.rows; ++row) {
    for (std::int32_t column = 0; column < grid.columns; ++column) {
      double total[3] = {0, 0, 0};
      for (std::int32_t y = 0; y < glyphHeight_; ++y) {
        const std::size_t first = static_cast<std::size_t>(row * glyphHeight_ + y) * width_ + column * glyphWidth_;
        for (std::int32_t x = 0; x < glyphWidth_; ++x) {
          const Rgb t = Target(first + x);
          for (int c = 0; c < 3; ++c) {
            cellTarget[c * cellPixels + y * glyphWidth_ + x] = t[c];
            total[c] += t[c];
          }
        }
      }
      double underInk[3];
      const std::size_t cell = static_cast<std::size_t>(row) * grid.columns + column;
      const std::size_t glyph = LeastSquaresGlyph(candidates_, planes, underInk);
      cellGlyph_[cell] = glyph;
      const auto n = static_cast<double>(candidates_[glyph].ink.size());
      for (int c = 0; c < 3; ++c) {
        cellColour_[cell][c] = n == 0 ? 0.0f : static_cast<float>(std::clamp(total[c] / n, 0.0, 1.0));
      }
    }
  }
  cellField_.resize(static_cast<std::size_t>(cellPixels));
  field_ = FieldFromScratch();
}

template <typename TargetAt>
const RgbLanes* DistanceFit::ErrorRow(std::int32_t y, TargetAt target, Rgb* row) const {
  const std::size_t first = static_cast<std::size_t>(y) * width_;
  const std::size_t cellRow = static_cast<std::size_t>(y / glyphHeight_) * grid_.columns;
  const std::size_t maskRow = static_cast<std::size_t>(y % glyphHeight_) * glyphWidth_;
  for (std::int32_t column = 0; column < grid_.columns; ++column) {
    const std::size_t cell = cellRow + column;
    const std::uint8_t* ink = inkMasks_.data() + cellGlyph_[cell] * glyphWidth_ * glyphHeight_ + maskRow;
    const Rgb colour = cellColour_[cell];
    for (std::int32_t x = column * glyphWidth_, i = 0; i < glyphWidth_; ++x, ++i) {
      row[x] = (ink[i] != 0 ? colour : Rgb{0, 0, 0, 0}) - target(first + x);
    }
  }
  return row;
}

std::vector<RgbLanes> DistanceFit::FieldFromScratch() const {
  // One plane: the error's rows are made as the filter asks for them, the
  // structure part is stored and the tone part folded into it.
  std::vector<Rgb> field(PlaneSize());
  const auto structureTarget = [this](std::size_t p) { return StructureTarget(p); };
  const auto target = [this](std::size_t p) { return Target(p); };
  FilterRows<Rgb>([&](std::int32_t y, Rgb* row) { return ErrorRow(y, structureTarget, row); }, width_, height_,
                  twiceStructureBlur_, 0, [&](std::int32_t y, const Rgb* values) {
                    std::copy_n(values, width_, field.data() + static_cast<std::size_t>(y) * width_);
                  });
  FilterRows<Rgb>([&](std::int32_t y, Rgb* row) { return ErrorRow(y, target, row); }, width_, height_, twiceBlur_, 0,
                  [&](std::int32_t y, const Rgb* values) {
                    Rgb* q = field.data() + static_cast<std::size_t>(y) * width_;
                    for (std::int32_t x = 0; x < width_; ++x) q[x] = values[x] + structureWeight_ * q[x];
                  });
  return field;
}

double DistanceFit::Objective() const {
  auto squaredAfter = [&](auto target, const std::vector<float>& kernel, std::int32_t radius) {
    double sum = 0;
    FilterRows<Rgb>([&](std::int32_t y, Rgb* row) { return ErrorRow(y, target, row); }, width_, height_, kernel,
                    radius, [&](std::int32_t, const Rgb* values) {
                      for (std::int32_t x = 0; x < width_ + 2 * radius; ++x) {
                        for (int c = 0; c < 3; ++c) sum += static_cast<double>(values[x][c]) * values[x][c];
                      }
                    });
    return sum;
  };
  const double sum =
      squaredAfter([&](std::size_t p) { return Target(p); }, blur_, parameters_.radius) +
      static_cast<double>(structureWeight_) *
          squaredAfter([&](std::size_t p) { return StructureTarget(p); }, structureBlur_, parameters_.structureRadius);
  std::int32_t differing = 0;
  auto code = [&](std::int32_t column, std::int32_t row) {
    return candidates_[cellGlyph_[static_cast<std::size_t>(row) * grid_.columns + column]].code;
  };
  for (std::int32_t row = 0; row < grid_.rows; ++row) {
    for (std::int32_t column = 0; column < grid_.columns; ++column) {
      if (column + 1 < grid_.columns && code(column, row) != code(column + 1, row)) ++differing;
      if (row + 1 < grid_.rows && code(column, row) != code(column, row + 1)) ++differing;
    }
  }
  return sum + parameters_.beta * differing;
}

void DistanceFit::Redraw(std::int32_t column, std::int32_t row, std::size_t oldGlyph, Rgb oldColour,
                         std::size_t newGlyph, Rgb newColour) {
  const std::int32_t left = column * glyphWidth_ - stencilReach_;
  const std::int32_t top = row * glyphHeight_ - stencilReach_;
  const std::int32_t x0 = std::max(0, -left);
  const std::int32_t x1 = std::min(stencilWidth_, width_ - left);
  const std::int32_t y0 = std::max(0, -top);
  const std::int32_t y1 = std::min(stencilHeight_, height_ - top);
  for (std::int32_t y = y0; y < y1; ++y) {
    const float* out = stencils_[oldGlyph].data() + static_cast<std::size_t>(y) * stencilWidth_;
    const float* in = stencils_[newGlyph].data() + static_cast<std::size_t>(y) * stencilWidth_;
    Rgb* to = field_.data() + static_cast<std::size_t>(top + y) * width_ + left;
    for (std::int32_t x = x0; x < x1; ++x) to[x] += in[x] * newColour - out[x] * oldColour;
  }
}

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

void DistanceFit::MarkStale(std::int32_t column, std::int32_t row) {
  // The cells the stencil's window reaches, which include the 4 neighbours.
  const std::int32_t left = std::max(0, (column * glyphWidth_ - stencilReach_) / glyphWidth_);
  const std::int32_t right =
      std::min(grid_.columns - 1, ((column + 1) * glyphWidth_ + stencilReach_ - 1) / glyphWidth_);
  const std::int32_t top = std::max(0, (row * glyphHeight_ - stencilReach_) / glyphHeight_);
  const std::int32_t bottom = std::min(grid_.rows - 1, ((row + 1) * glyphHeight_ + stencilReach_ - 1) / glyphHeight_);
  for (std::int32_t r = top; r <= bottom; ++r) {
    for (std::int32_t c = left; c <= right; ++c) cellStale_[static_cast<std::size_t>(r) * grid_.columns + c] = 1;
  }
  // The cell itself has just made its choice.
  cellStale_[static_cast<std::size_t>(row) * grid_.columns + column] = 0;
}

std::int32_t DistanceFit::Sweep() {
  std::int32_t changed = 0;
  for (std::int32_t row = 0; row < grid_.rows; ++row) {
    for (std::int32_t column = 0; column < grid_.columns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * grid_.columns + column;
      // Nothing this cell's choice depends on has changed since it was made.
      if (!cellStale_[cell]) continue;
      cellStale_[cell] = 0;
      const std::size_t oldGlyph = cellGlyph_[cell];
      const Rgb oldColour = cellColour_[cell];

      // q on the cell: the field without this cell's own drawing.
      for (std::int32_t y = 0; y < glyphHeight_; ++y) {
        const Rgb* from = field_.data() + static_cast<std::size_t>(row * glyphHeight_ + y) * width_ +
                          column * glyphWidth_;
        const float* own =
            stencils_[oldGlyph].data() + static_cast<std::size_t>(y + stencilReach_) * stencilWidth_ + stencilReach_;
        Rgb* to = cellField_.data() + y * glyphWidth_;
        for (std::int32_t x = 0; x < glyphWidth_; ++x) to[x] = from[x] - own[x] * oldColour;
      }

      std::uint8_t neighbours[4];
      const std::int32_t neighbourCount = CellNeighbourCodes(column, row, neighbours);
      double bestScore = 0;
      std::size_t best = candidates_.size();
      Rgb bestColour = {0, 0, 0, 0};
      for (std::size_t g = 0; g < candidates_.size(); ++g) {
        std::int32_t differing = 0;
        for (std::int32_t i = 0; i < neighbourCount; ++i) differing += neighbours[i] != candidates_[g].code ? 1 : 0;
        double score = parameters_.beta * differing;
        Rgb colour = {0, 0, 0, 0};
        const double a = stencilInk_[g];
        if (a > 0) {
          // Two running sums halve the wait on each addition.
          const std::vector<std::int32_t>& ink = candidates_[g].ink;
          Rgb even = {0, 0, 0, 0};
          Rgb odd = {0, 0, 0, 0};
          std::size_t i = 0;
          for (; i + 1 < ink.size(); i += 2) {
            even += cellField_[ink[i]];
            odd += cellField_[ink[i + 1]];
          }
          if (i < ink.size()) even += cellField_[ink[i]];
          const Rgb b = even + odd;
          for (int c = 0; c < 3; ++c) {
            const double value = std::clamp(-b[c] * stencilInkInverse_[g], 0.0, 1.0);
            colour[c] = static_cast<float>(value);
            score += (2 * b[c] + a * value) * value;
          }
        }
        if (best == candidates_.size() || score < bestScore) {
          bestScore = score;
          best = g;
          bestColour = colour;
        }
      }

      // A change too small to alter the bytes written is not made: it would
      // only set the neighbours adjusting to it, and they to each other.
      if (best == oldGlyph && SrgbByte(bestColour[0]) == SrgbByte(oldColour[0]) &&
          SrgbByte(bestColour[1]) == SrgbByte(oldColour[1]) && SrgbByte(bestColour[2]) == SrgbByte(oldColour[2])) {
        continue;
      }
      MarkStale(column, row);
      Redraw(column, row, oldGlyph, oldColour, best, bestColour);
      cellGlyph_[cell] = best;
      cellColour_[cell] = bestColour;
      if (candidates_[best].code != candidates_[oldGlyph].code) ++changed;
    }
  }
  return changed;
}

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
          glyph.ink.empty() ? 0 : SrgbByte(cellColour_[cell][c]);
    }
  }
  return picture;
}

PictureContent ConvertByDistance(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                                 const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters) {
  DistanceFit fit(image, ink, grid, codes, parameters);
  for (std::int32_t sweep = 0; sweep < parameters.maxSweeps; ++sweep) {
    if (fit.Sweep() == 0) break;
  }
  return fit.Picture();
}

}  // namespace charveil

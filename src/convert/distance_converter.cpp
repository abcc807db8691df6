// A cell's part of the frozen objective, its glyph g and step k free and the
// rest held, is a constant plus
//   s (2 b . c_k + a_g |c_k|^2) + 2 l_k n + l_k^2 e_g
// where c_k and l_k are the step's linear colour and luma, s lambda over the
// tone term at the freeze, b the tone field without the cell's own drawing
// summed over g's ink, a_g g's stencil summed over its ink, n the structure
// field without the cell summed over the ink and e_g the structure term's
// energy of g's mask. Every glyph costs two sums under its ink and a scan of
// the steps; e_g is estimated to rank the glyphs and computed exactly for
// the best few and the present one, and the cell changes only when the
// exact cost falls.
#include "convert/distance_converter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <numeric>

#include "convert/resample.h"
#include "convert/separable_filter.h"
#include "convert/structure_term.h"
#include "convert/thread_runs.h"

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

// The byte below each of 4096 even slices of linear light: a slice holds
// at most two steps, so a byte is found with a lookup and a step or two.
constexpr std::int32_t kSlices = 4096;
std::array<std::uint8_t, kSlices + 1> SliceBytes() {
  std::array<std::uint8_t, kSlices + 1> bytes{};
  for (std::int32_t i = 0; i <= kSlices; ++i) {
    const float linear = static_cast<float>(i) / kSlices;
    bytes[i] = static_cast<std::uint8_t>(std::upper_bound(kByteSteps.begin(), kByteSteps.end(), linear) -
                                         kByteSteps.begin());
  }
  return bytes;
}

const std::array<std::uint8_t, kSlices + 1> kSliceBytes = SliceBytes();

// round(255 x sRGB(linear)) for linear in [0, 1] (clamped outside).
inline std::uint8_t SrgbByte(float linear) {
  const float clamped = std::clamp(linear, 0.0f, 1.0f);
  std::int32_t byte = kSliceBytes[static_cast<std::size_t>(clamped * kSlices)];
  while (byte < 255 && clamped >= kByteSteps[byte]) ++byte;
  return static_cast<std::uint8_t>(byte);
}

float LumaOf(const std::uint8_t rgb[3]) { return 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]; }

// The luma of each pixel, in runs on up to `threads` threads.
UnsetVector<float> LumaPlane(const UnsetVector<std::uint8_t>& rgb, std::int32_t width, std::int32_t height,
                             std::int32_t threads) {
  UnsetVector<float> luma(rgb.size() / 3);
  InRuns(height, threads, [&](std::int32_t first, std::int32_t end) {
    for (std::size_t i = static_cast<std::size_t>(first) * width; i < static_cast<std::size_t>(end) * width; ++i) {
      luma[i] = LumaOf(rgb.data() + 3 * i);
    }
  });
  return luma;
}

}  // namespace

DistanceFit::DistanceFit(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                         const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters,
                         std::int32_t threads)
    : parameters_(parameters),
      grid_(grid),
      glyphWidth_(ink.width),
      glyphHeight_(ink.height),
      width_(grid.columns * ink.width),
      height_(grid.rows * ink.height),
      candidates_(InkCandidates(ink, codes)),
      blur_(GaussianKernel(parameters_.sigma, parameters_.radius)),
      twiceBlur_(SelfCorrelation(blur_)),
      stencilReach_(2 * parameters_.radius),
      stencilWidth_(ink.width + 2 * stencilReach_),
      stencilHeight_(ink.height + 2 * stencilReach_),
      source_(ResampleRgb(image, width_, height_, threads)),
      structure_(LumaPlane(source_, width_, height_, threads).data(), width_, height_, ink.width, ink.height,
                 parameters.scales, parameters.windowSigma, parameters.windowRadius, parameters.windowRadius,
                 threads) {
  const std::int32_t cellPixels = glyphWidth_ * glyphHeight_;

  // Stencils: each glyph's ink filtered with A, grown by A's reach.
  const std::size_t glyphs = candidates_.size();
  masks_.resize(glyphs);
  stencils_.resize(glyphs);
  stencilInk_.resize(glyphs);
  InRuns(static_cast<std::int32_t>(glyphs), threads, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t g = first; g < end; ++g) {
      const InkCandidate& candidate = candidates_[g];
      std::vector<float>& mask = masks_[g];
      mask.assign(static_cast<std::size_t>(cellPixels), 0.0f);
      for (std::int32_t i : candidate.ink) mask[i] = 1.0f;
      FilterSeparable(mask.data(), glyphWidth_, glyphHeight_, twiceBlur_, stencilReach_, &stencils_[g]);
      double onInk = 0;
      for (std::int32_t i : candidate.ink) {
        onInk += stencils_[g][static_cast<std::size_t>(i / glyphWidth_ + stencilReach_) * stencilWidth_ +
                              i % glyphWidth_ + stencilReach_];
      }
      stencilInk_[g] = onInk;
    }
  });
  structure_.SetGlyphs(masks_, threads);
  double coverage = 0;
  for (const InkCandidate& candidate : candidates_) coverage += static_cast<double>(candidate.ink.size());
  coverage /= static_cast<double>(candidates_.size()) * cellPixels;
  toneWeight_ = parameters_.toneWeight *
                std::pow(parameters_.inkReference / std::max(coverage, 1e-3), parameters_.inkExponent);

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

  // Start: the least-squares glyph on T, at the step nearest the mean under
  // its ink; the hue is the cell's mean in linear light, its brightest
  // channel at full.
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  cellGlyph_.resize(cells);
  cellLevel_.assign(cells, 0);
  cellHue_.resize(cells);
  InRuns(grid.rows, threads, [&](std::int32_t firstRow, std::int32_t endRow) {
    std::vector<Rgb> cellTarget(static_cast<std::size_t>(cellPixels));
    const CellPixels target{cellTarget.data()};
    for (std::int32_t row = firstRow; row < endRow; ++row) {
      for (std::int32_t column = 0; column < grid.columns; ++column) {
        double total[3] = {0, 0, 0};
        double light[3] = {0, 0, 0};
        for (std::int32_t y = 0; y < glyphHeight_; ++y) {
          const std::size_t first = static_cast<std::size_t>(row * glyphHeight_ + y) * width_ + column * glyphWidth_;
          for (std::int32_t x = 0; x < glyphWidth_; ++x) {
            const Rgb t = Target(first + x);
            const std::uint8_t* p = source_.data() + 3 * (first + x);
            cellTarget[y * glyphWidth_ + x] = t;
            for (int c = 0; c < 3; ++c) {
              total[c] += t[c];
              light[c] += linear_[p[c]];
            }
          }
        }
        const std::size_t cell = static_cast<std::size_t>(row) * grid.columns + column;
        const double brightest = std::max({light[0], light[1], light[2]});
        for (int c = 0; c < 3; ++c) cellHue_[cell][c] = brightest > 0 ? static_cast<float>(light[c] / brightest) : 1.0f;
        double underInk[3];
        const std::size_t glyph = LeastSquaresGlyph(candidates_, target, underInk);
        cellGlyph_[cell] = glyph;
        const auto n = static_cast<double>(candidates_[glyph].ink.size());
        if (n > 0) {
          const double top = std::clamp(std::max({total[0], total[1], total[2]}) / n, 0.0, 1.0);
          cellLevel_[cell] = static_cast<std::int32_t>(
              std::lround(SrgbByte(static_cast<float>(top)) / 255.0 * (parameters_.levels - 1)));
        }
      }
    }
  });
  cellColour_.resize(cells);
  cellLuma_.resize(cells);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const Step step = StepOf(cell, cellLevel_[cell]);
    cellColour_[cell] = step.linear;
    cellLuma_[cell] = step.luma;
  }
  field_ = FieldFromScratch(threads);
  Freeze(threads);
}

DistanceFit::Step DistanceFit::StepOf(std::size_t cell, std::int32_t level) const {
  Step step{};
  const std::int32_t last = parameters_.levels - 1;
  // Even steps of the brightest channel's byte; the others follow in linear light.
  const float scale = linear_[static_cast<std::size_t>((2 * level * 255 + last) / (2 * last))];
  for (int c = 0; c < 3; ++c) step.bytes[c] = SrgbByte(scale * cellHue_[cell][c]);
  step.linear = Rgb{linear_[step.bytes[0]], linear_[step.bytes[1]], linear_[step.bytes[2]], 0};
  step.luma = LumaOf(step.bytes);
  return step;
}

template <typename Each>
void DistanceFit::ForCellsOfRow(std::int32_t y, const Each& each) const {
  const std::size_t cellRow = static_cast<std::size_t>(y / glyphHeight_) * grid_.columns;
  const std::size_t maskRow = static_cast<std::size_t>(y % glyphHeight_) * glyphWidth_;
  for (std::int32_t column = 0; column < grid_.columns; ++column) {
    const std::size_t cell = cellRow + column;
    each(cell, column * glyphWidth_, masks_[cellGlyph_[cell]].data() + maskRow);
  }
}

const RgbLanes* DistanceFit::ErrorRow(std::int32_t y, Rgb* row) const {
  const std::size_t first = static_cast<std::size_t>(y) * width_;
  ForCellsOfRow(y, [&](std::size_t cell, std::int32_t left, const float* ink) {
    const Rgb colour = cellColour_[cell];
    for (std::int32_t x = left, i = 0; i < glyphWidth_; ++x, ++i) row[x] = ink[i] * colour - Target(first + x);
  });
  return row;
}

UnsetVector<RgbLanes> DistanceFit::FieldFromScratch(std::int32_t threads) const {
  // Runs of rows, each filtered from the rows the filter reaches around it
  // straight into its part of the field: every value sums the same terms in
  // the same order as over the whole plane.
  UnsetVector<Rgb> field(PlaneSize());
  InRuns(height_, threads, [&](std::int32_t first, std::int32_t end) {
    FilterRows<Rgb>([&](std::int32_t y, Rgb* row) { return ErrorRow(y, row); }, width_, height_, twiceBlur_, 0,
                    [&](std::int32_t y, const Rgb* values) {
                      std::copy_n(values, width_, field.data() + static_cast<std::size_t>(y) * width_);
                    },
                    first, end);
  });
  return field;
}

std::vector<float> DistanceFit::Luma() const {
  std::vector<float> luma(PlaneSize());
  DrawLuma(luma.data(), 1);
  return luma;
}

void DistanceFit::DrawLuma(float* luma, std::int32_t threads) const {
  InRuns(height_, threads, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t y = first; y < end; ++y) {
      float* row = luma + static_cast<std::size_t>(y) * width_;
      ForCellsOfRow(y, [&](std::size_t cell, std::int32_t left, const float* ink) {
        const float value = cellLuma_[cell];
        for (std::int32_t i = 0; i < glyphWidth_; ++i) row[left + i] = ink[i] * value;
      });
    }
  });
}

double DistanceFit::ToneObjective(std::int32_t threads) const {
  // Each output row's sum on its own, in runs of rows (every value the same
  // terms in the same order as over the whole plane), then the rows' sums
  // in order: the same total for any number of threads.
  const std::int32_t grow = parameters_.radius;
  const std::int32_t outHeight = height_ + 2 * grow;
  std::vector<double> rowSums(static_cast<std::size_t>(outHeight));
  InRuns(outHeight, threads, [&](std::int32_t first, std::int32_t end) {
    FilterRows<Rgb>([&](std::int32_t y, Rgb* row) { return ErrorRow(y, row); }, width_, height_, blur_, grow,
                    [&](std::int32_t y, const Rgb* values) {
                      double sum = 0;
                      for (std::int32_t x = 0; x < width_ + 2 * grow; ++x) {
                        for (int c = 0; c < 3; ++c) sum += static_cast<double>(values[x][c]) * values[x][c];
                      }
                      rowSums[static_cast<std::size_t>(y)] = sum;
                    },
                    first, end);
  });
  return std::accumulate(rowSums.begin(), rowSums.end(), 0.0);
}

void DistanceFit::Freeze(std::int32_t threads) {
  // The tone term's logarithm, linearised: its change over its value.
  // The structure term takes half the threads, the tone term the rest.
  // The drawing's luma goes into a plane kept for every freeze: made anew,
  // its pages would be mapped and faulted in each time.
  double tone = 0;
  drawingLuma_.resize(PlaneSize());
  if (threads > 1) {
    InRuns(2, 2, [&](std::int32_t half, std::int32_t) {
      if (half == 0) {
        DrawLuma(drawingLuma_.data(), threads / 2);
        structure_.Freeze(drawingLuma_, threads / 2);
      } else {
        tone = ToneObjective(threads - threads / 2);
      }
    });
  } else {
    tone = ToneObjective();
    DrawLuma(drawingLuma_.data(), 1);
    structure_.Freeze(drawingLuma_);
  }
  toneScale_ = toneWeight_ / std::max(tone, 1e-12);
}

double DistanceFit::Objective() const {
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
  return toneScale_ * ToneObjective() + structure_.Objective(Luma()) + parameters_.beta * differing;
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

bool DistanceFit::Visit(std::int32_t column, std::int32_t row, CellScratch& scratch,
                        StructureTerm::Pending* pending) {
  const std::int32_t levels = parameters_.levels;
  const std::size_t shortlist = std::min<std::size_t>(static_cast<std::size_t>(parameters_.narrowTo),
                                                      candidates_.size());
  const auto checked = static_cast<std::size_t>(parameters_.checked);
  std::vector<Step>& steps = scratch.steps;
  std::vector<float>& squares = scratch.squares;
  std::vector<float>& energies = scratch.energies;
  std::vector<double>& scores = scratch.scores;
  std::vector<std::uint16_t>& order = scratch.order;
  std::vector<Rgb>& cellField = scratch.toneField;
  std::vector<float>& cellStructure = scratch.structureField;
  const std::size_t cell = static_cast<std::size_t>(row) * grid_.columns + column;
  const std::int32_t left = column * glyphWidth_;
  const std::int32_t top = row * glyphHeight_;
  const std::size_t oldGlyph = cellGlyph_[cell];
  const std::int32_t oldLevel = cellLevel_[cell];
  for (std::int32_t k = 0; k < levels; ++k) {
    steps[k] = StepOf(cell, k);
    const Rgb c = steps[k].linear;
    squares[k] = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  }
  // The steps four to a register for the ranking's scan, the last repeated
  // to fill the final register.
  const std::size_t quads = scratch.quads.size() / 6;
  for (std::size_t q = 0; q < quads; ++q) {
    Rgb* lanes = scratch.quads.data() + 6 * q;
    for (int i = 0; i < 4; ++i) {
      const std::size_t k = std::min<std::size_t>(4 * q + i, static_cast<std::size_t>(levels) - 1);
      lanes[0][i] = steps[k].linear[0];
      lanes[1][i] = steps[k].linear[1];
      lanes[2][i] = steps[k].linear[2];
      lanes[3][i] = squares[k];
      lanes[4][i] = steps[k].luma;
      lanes[5][i] = steps[k].luma * steps[k].luma;
    }
  }
  const Rgb oldColour = steps[oldLevel].linear;

  // Both fields on the cell without this cell's own drawing.
  for (std::int32_t y = 0; y < glyphHeight_; ++y) {
    const Rgb* from = field_.data() + static_cast<std::size_t>(top + y) * width_ + left;
    const float* own =
        stencils_[oldGlyph].data() + static_cast<std::size_t>(y + stencilReach_) * stencilWidth_ + stencilReach_;
    Rgb* to = cellField.data() + y * glyphWidth_;
    for (std::int32_t x = 0; x < glyphWidth_; ++x) to[x] = from[x] - own[x] * oldColour;
  }
  structure_.CellField(left, top, oldGlyph, steps[oldLevel].luma, cellStructure.data(), &scratch.structure, pending);

  std::uint8_t neighbours[4];
  const std::int32_t neighbourCount = CellNeighbourCodes(column, row, neighbours);
  // The cost of glyph g at step k, its own energy given.
  struct Sums {
    Rgb tone;
    float structure;
  };
  auto sums = [&](std::size_t g) {
    Sums s{{0, 0, 0, 0}, 0};
    for (std::int32_t i : candidates_[g].ink) {
      s.tone += cellField[i];
      s.structure += cellStructure[i];
    }
    return s;
  };
  auto price = [&](std::size_t g) {
    std::int32_t differing = 0;
    for (std::int32_t i = 0; i < neighbourCount; ++i) differing += neighbours[i] != candidates_[g].code ? 1 : 0;
    return parameters_.beta * differing;
  };
  auto cost = [&](std::size_t g, const Sums& s, std::int32_t k, double energy) {
    const Rgb c = steps[k].linear;
    const double l = steps[k].luma;
    const double tone = 2.0 * (s.tone[0] * c[0] + s.tone[1] * c[1] + s.tone[2] * c[2]) + stencilInk_[g] * squares[k];
    return toneScale_ * tone + (2.0 * s.structure + energy * l) * l;
  };

  std::size_t count = candidates_.size();
  const std::uint16_t* list = nullptr;
  if (narrowed_) {
    count = shortlist;
    list = shortlist_.data() + cell * shortlist;
  }
  structure_.GlyphEnergies(left, top, energies.data(), &scratch.structure, list, count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t g = list != nullptr ? list[i] : i;
    double score = price(g);
    if (!candidates_[g].ink.empty()) {
      // The lowest cost over the steps, four at a time.
      const Sums s = sums(g);
      const auto scale = static_cast<float>(2 * toneScale_);
      const Rgb red = Rgb{1, 1, 1, 1} * (scale * s.tone[0]);
      const Rgb green = Rgb{1, 1, 1, 1} * (scale * s.tone[1]);
      const Rgb blue = Rgb{1, 1, 1, 1} * (scale * s.tone[2]);
      const Rgb ink = Rgb{1, 1, 1, 1} * static_cast<float>(toneScale_ * stencilInk_[g]);
      const Rgb structure = Rgb{1, 1, 1, 1} * (2 * s.structure);
      const Rgb energy = Rgb{1, 1, 1, 1} * energies[g];
      Rgb lowest = Rgb{1, 1, 1, 1} * 3.0e38f;
      for (std::size_t q = 0; q < quads; ++q) {
        const Rgb* lanes = scratch.quads.data() + 6 * q;
        const Rgb value = red * lanes[0] + green * lanes[1] + blue * lanes[2] + ink * lanes[3] +
                          structure * lanes[4] + energy * lanes[5];
        lowest = value < lowest ? value : lowest;
      }
      score += std::min({lowest[0], lowest[1], lowest[2], lowest[3]});
    }
    scores[g] = score;
  }
  for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint16_t>(list != nullptr ? list[i] : i);
  const std::size_t ranked = std::min(count, std::max(shortlist, checked));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(ranked),
                    order.begin() + static_cast<std::ptrdiff_t>(count),
                    [&](std::uint16_t a, std::uint16_t b) { return scores[a] < scores[b]; });
  if (!narrowed_) {
    std::copy_n(order.begin(), shortlist, shortlist_.begin() + static_cast<std::ptrdiff_t>(cell * shortlist));
  }

  // The estimates ranked; the exact costs of the best few and of the
  // present glyph decide.
  // The present glyph's energy, costed once.
  const double oldEnergy = candidates_[oldGlyph].ink.empty() ? 0.0 : structure_.Energy(left, top, oldGlyph);
  auto exact = [&](std::size_t g, std::int32_t* level) {
    if (candidates_[g].ink.empty()) {
      *level = 0;
      return price(g);
    }
    const Sums s = sums(g);
    const double energy = g == oldGlyph ? oldEnergy : structure_.Energy(left, top, g);
    double lowest = 0;
    for (std::int32_t k = 0; k < levels; ++k) {
      const double value = cost(g, s, k, energy);
      if (k == 0 || value < lowest) {
        lowest = value;
        *level = k;
      }
    }
    return price(g) + lowest;
  };
  const double oldCost =
      candidates_[oldGlyph].ink.empty()
          ? price(oldGlyph)
          : price(oldGlyph) + cost(oldGlyph, sums(oldGlyph), oldLevel, oldEnergy);
  std::size_t best = oldGlyph;
  std::int32_t bestLevel = oldLevel;
  double bestCost = oldCost;
  for (std::size_t i = 0; i <= std::min(checked, count); ++i) {
    const std::size_t g = i < std::min(checked, count) ? order[i] : oldGlyph;
    std::int32_t level = 0;
    const double value = exact(g, &level);
    if (value < bestCost) {
      bestCost = value;
      best = g;
      bestLevel = level;
    }
  }
  if (best == oldGlyph && bestLevel == oldLevel) return false;

  Redraw(column, row, oldGlyph, oldColour, best, steps[bestLevel].linear);
  structure_.Redraw(left, top, oldGlyph, steps[oldLevel].luma, best, steps[bestLevel].luma, &scratch.structure,
                    pending);
  cellGlyph_[cell] = best;
  cellLevel_[cell] = bestLevel;
  cellColour_[cell] = steps[bestLevel].linear;
  cellLuma_[cell] = steps[bestLevel].luma;
  return true;
}

std::int32_t DistanceFit::Sweep(std::int32_t threads) {
  const std::size_t shortlist = std::min<std::size_t>(static_cast<std::size_t>(parameters_.narrowTo),
                                                      candidates_.size());
  if (shortlist_.empty()) shortlist_.resize(cellGlyph_.size() * shortlist);
  // Bands of rows, the even ones swept side by side and then the odd ones.
  // A band twice as tall as the tone stencil's reach keeps the bands swept
  // at once from reading what another writes to the tones, or writing the
  // same ones; the structure term keeps aside the changes of the scales
  // that reach farther than half a band (bands swept at once could read or
  // write the same values there) and adds them in after, band by band. The
  // bands do not depend on the threads, nor does the picture.
  const std::int32_t reach = std::max(2 * stencilReach_, structure_.Reach());
  const std::int32_t bandHeight = std::max(2 * stencilReach_, parameters_.bandHeight);
  const std::int32_t bandRows = std::max(1, (bandHeight + glyphHeight_ - 1) / glyphHeight_);
  const std::int32_t bands = (grid_.rows + bandRows - 1) / bandRows;
  // Inside a band the rows run as a wavefront: a cell waits until the row
  // above has visited every cell whose changes it could read or whose
  // values it could write too (twice the reach across), so each cell sees
  // just what the plain row-by-row order shows it and every value takes
  // its changes in that order: the same sums, the same picture.
  const std::int32_t lead = std::min(grid_.columns, 2 * ((reach + glyphWidth_ - 1) / glyphWidth_) + 2);
  std::vector<StructureTerm::Pending> pending;
  for (std::int32_t band = 0; band < bands; ++band) {
    pending.push_back(structure_.MakePending(bandRows * glyphHeight_, band * bandRows * glyphHeight_,
                                             std::min(grid_.rows, (band + 1) * bandRows) * glyphHeight_));
  }
  // How far each row's visit has come. A waiting thread sleeps on its
  // row's condition rather than on the atomic itself: std::atomic::wait is
  // not reliable in every standard library this builds with (it can miss a
  // wake-up where the system has no futex), and a missed one stalls a band.
  struct RowProgress {
    std::atomic<std::int32_t> visited{0};
    std::mutex mutex;
    std::condition_variable advanced;
  };
  std::vector<RowProgress> progress(static_cast<std::size_t>(grid_.rows));
  std::atomic<std::int32_t> changed{0};
  for (std::int32_t parity = 0; parity < 2; ++parity) {
    // The pass's rows, the bands' first rows first, so that the threads
    // spread over the bands before they queue inside one.
    std::vector<std::int32_t> rows;
    for (std::int32_t offset = 0; offset < bandRows; ++offset) {
      for (std::int32_t band = parity; band < bands; band += 2) {
        const std::int32_t row = band * bandRows + offset;
        if (row < grid_.rows) rows.push_back(row);
      }
    }
    for (std::int32_t row : rows) progress[static_cast<std::size_t>(row)].visited.store(0, std::memory_order_relaxed);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      CellScratch scratch = MakeScratch();
      std::int32_t moved = 0;
      for (std::size_t item = next.fetch_add(1); item < rows.size(); item = next.fetch_add(1)) {
        const std::int32_t row = rows[item];
        const std::int32_t band = row / bandRows;
        RowProgress* above = row % bandRows != 0 ? &progress[static_cast<std::size_t>(row - 1)] : nullptr;
        RowProgress& here = progress[static_cast<std::size_t>(row)];
        for (std::int32_t column = 0; column < grid_.columns; ++column) {
          const std::int32_t needed = std::min(grid_.columns, column + lead);
          if (above != nullptr && above->visited.load(std::memory_order_acquire) < needed) {
            // Asleep while waiting: a waiting thread takes no core from the others.
            std::unique_lock<std::mutex> lock(above->mutex);
            above->advanced.wait(lock, [&] { return above->visited.load(std::memory_order_acquire) >= needed; });
          }
          moved += Visit(column, row, scratch, &pending[band]) ? 1 : 0;
          here.visited.store(column + 1, std::memory_order_release);
          // Taking the lock orders the store before a waiter's check: none
          // can test the old value and then sleep through this notice.
          { const std::lock_guard<std::mutex> lock(here.mutex); }
          here.advanced.notify_all();
        }
      }
      changed += moved;
    };
    const std::int32_t workers = std::clamp(static_cast<std::int32_t>(rows.size()), 1, std::max(threads, 1));
    InRuns(workers, workers, [&](std::int32_t, std::int32_t) { work(); });
    for (std::int32_t band = parity; band < bands; band += 2) structure_.Merge(&pending[band]);
  }
  narrowed_ = true;
  return changed;
}

DistanceFit::CellScratch DistanceFit::MakeScratch() const {
  CellScratch scratch;
  scratch.steps.resize(static_cast<std::size_t>(parameters_.levels));
  scratch.squares.resize(static_cast<std::size_t>(parameters_.levels));
  scratch.quads.resize(6 * ((static_cast<std::size_t>(parameters_.levels) + 3) / 4));
  scratch.energies.resize(candidates_.size());
  scratch.scores.resize(candidates_.size());
  scratch.order.resize(candidates_.size());
  scratch.toneField.resize(static_cast<std::size_t>(glyphWidth_) * glyphHeight_);
  scratch.structureField.resize(static_cast<std::size_t>(glyphWidth_) * glyphHeight_);
  return scratch;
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
    const Step step = StepOf(cell, cellLevel_[cell]);
    // A blank cell's colour never shows; it is written as black.
    for (int c = 0; c < 3; ++c) picture.colors[cell * 3 + c] = glyph.ink.empty() ? 0 : step.bytes[c];
  }
  return picture;
}

PictureContent ConvertByDistance(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                                 const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters,
                                 std::int32_t threads) {
  DistanceFit fit(image, ink, grid, codes, parameters, threads);
  for (std::int32_t sweep = 0; sweep < parameters.maxSweeps; ++sweep) {
    if (fit.Sweep(threads) == 0 || sweep + 1 == parameters.maxSweeps) break;
    fit.Freeze(threads);
  }
  return fit.Picture();
}

}  // namespace charveil

// The frozen contrast-structure term. Every operation on a cell touches only
// the window's reach around it: G of a cell's blocks reaches the radius, G of
// that (through a c) twice the radius.
#include "convert/structure_term.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>

#include "convert/separable_filter.h"
#include "convert/thread_runs.h"

namespace charveil {

namespace {

// SSIM's K2 = 0.03 on a range of 255.
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
// And K1 = 0.01.
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);

// `in` (width x height) filtered with the window k[-radius..radius] along
// both axes, zeros outside, grown by the radius: (width + 2 radius) x
// (height + 2 radius) values into `out`; `rows` is scratch.
void WindowGrown(const float* in, std::int32_t width, std::int32_t height, const float* k, std::int32_t radius,
                 std::vector<float>* rows, std::vector<float>* out) {
  const std::int32_t ow = width + 2 * radius;
  const std::int32_t oh = height + 2 * radius;
  // Along the rows: each input row set between 2 radius zeros a side, so
  // that every output value sums the same terms in the same order (input
  // left to right) as one WeightedSum along the row.
  rows->assign(static_cast<std::size_t>(height) * ow + static_cast<std::size_t>(width + 4 * radius), 0.0f);
  // The padded row lies behind the filtered rows in the same buffer. Only its middle `width`
  // values change from row to row, so the zeros at its sides are written once. `in` must not point
  // into `rows`, which the assign overwrites.
  float* padded = rows->data() + static_cast<std::size_t>(height) * ow;
  for (std::int32_t y = 0; y < height; ++y) {
    std::copy_n(in + static_cast<std::size_t>(y) * width, width, padded + 2 * radius);
    // The weights run backwards from k[radius]: output X lies at input position X - radius, and
    // term j takes input X - 2 radius + j, a distance of radius - j.
    WeightedSum(padded, 1, k + radius, -1, 2 * radius + 1, ow, rows->data() + static_cast<std::size_t>(y) * ow);
  }
  // Along the columns: output row Y takes the input rows y it reaches in
  // their order, each with k[Y - radius - y].
  out->resize(static_cast<std::size_t>(ow) * oh);
  for (std::int32_t row = 0; row < oh; ++row) {
    // With height 3 and radius 1 there are 5 output rows: row 0 takes input row 0 alone with
    // k[-1], row 2 takes all three, and row 4 takes input row 2 alone with k[1].
    const std::int32_t first = std::max(0, row - 2 * radius);
    const std::int32_t last = std::min(height - 1, row);
    WeightedSum(rows->data() + static_cast<std::size_t>(first) * ow, ow, k + (row - radius - first), -1,
                last - first + 1, ow, out->data() + static_cast<std::size_t>(row) * ow);
  }
}

// body(i) for every value of a plane, its rows in runs on up to `threads` threads.
template <typename Plane, typename Body>
void EachValue(const Plane& plane, std::int32_t threads, const Body& body) {
  // `body` may run on several threads at once, so it may write only what belongs to value i.
  // Column and row can be got back as i % width and i / width, as Freeze does.
  InRuns(plane.height, threads, [&](std::int32_t first, std::int32_t end) {
    const auto width = static_cast<std::size_t>(plane.width);
    for (std::size_t i = first * width; i < end * width; ++i) body(i);
  });
}

}  // namespace

// Sets up a plane for each scale and measures the reference there, which later calls leave as it
// is. The weights and field_ stay 0 until Freeze fits them to a drawing, and the glyph tables stay
// empty until SetGlyphs. CellField, Energy and Redraw draw on all of these, so both calls come
// before them.
StructureTerm::StructureTerm(const float* reference, std::int32_t width, std::int32_t height, std::int32_t cellWidth,
                             std::int32_t cellHeight, std::vector<StructureScale> scales, double windowSigma,
                             std::int32_t windowRadius, std::int32_t border, std::int32_t threads)
    : width_(width),
      height_(height),
      cellWidth_(cellWidth),
      cellHeight_(cellHeight),
      scales_(std::move(scales)),
      window_(GaussianKernel(windowSigma, windowRadius)),
      radius_(windowRadius),
      border_(border) {
  for (const StructureScale& scale : scales_) {
    const std::int32_t block = scale.block;
    Plane plane;
    // Sizes round up so that pixels past the last whole block have a value too; the inner sizes
    // count whole blocks only. A width of 1001 at block 4 gives 251 values, 250 of them whole.
    plane.width = (width + block - 1) / block;
    plane.height = (height + block - 1) / block;
    plane.innerWidth = width / block;
    plane.innerHeight = height / block;
    // A cell placed at a multiple of its size starts at a multiple of this gcd within a block.
    // Cells 6 wide on blocks of 4 start at offset 0 or 2, so there are two phases across. A glyph
    // falls on the blocks differently in each, hence the separate tables.
    plane.stepX = std::gcd(cellWidth, block);
    plane.stepY = std::gcd(cellHeight, block);
    plane.phasesAcross = block / plane.stepX;
    for (std::int32_t top = 0; top < block; top += plane.stepY) {
      for (std::int32_t left = 0; left < block; left += plane.stepX) {
        Phase phase;
        phase.left = left;
        phase.top = top;
        // The blocks touched by a cell that starts `left` pixels into its first one: 6 pixels from
        // offset 2 at block 4 touch (2 + 6 + 3) / 4 = 2.
        phase.width = (left + cellWidth + block - 1) / block;
        phase.height = (top + cellHeight + block - 1) / block;
        plane.phases.push_back(std::move(phase));
      }
    }
    const std::size_t size = static_cast<std::size_t>(plane.width) * plane.height;
    for (UnsetVector<float>* values : {&plane.reference, &plane.meanY, &plane.varianceY, &plane.a, &plane.ac,
                                       &plane.lb, &plane.windowWeight, &plane.b}) {
      // Sized before the threads start, as a resize within a run could move values that other runs
      // are writing.
      values->resize(size);
    }
    planes_.push_back(std::move(plane));
  }
  field_.resize(scales_.size());
  // The planes' values in runs of their rows, a run of every scale on each
  // thread: the image reduced to each scale (the maps left 0 until Freeze),
  // then, with every reduced row made, the window's mean and variance of
  // the run's rows from the rows the window reaches. Each value sums the
  // same terms in the same order as over the whole plane.
  const std::int32_t runs = std::max(threads, 1);
  // A plane of 10 rows in 4 runs is split 0-2, 2-5, 5-7, 7-10: each run ends where the next
  // begins, so no row is missed or made twice. A coarse plane with fewer rows than runs leaves
  // some runs empty.
  auto rowsOf = [runs](const Plane& plane, std::int32_t run) {
    return std::pair{plane.height * run / runs, plane.height * (run + 1) / runs};
  };
  InRuns(runs, threads, [&](std::int32_t firstRun, std::int32_t endRun) {
    for (std::int32_t run = firstRun; run < endRun; ++run) {
      for (std::size_t s = 0; s < scales_.size(); ++s) {
        Plane& p = planes_[s];
        const auto [first, end] = rowsOf(p, run);
        ReduceRows(reference, s, first, end, p.reference.data());
        const std::size_t from = static_cast<std::size_t>(first) * p.width;
        const std::size_t to = static_cast<std::size_t>(end) * p.width;
        for (UnsetVector<float>* values : {&p.a, &p.ac, &p.lb, &p.windowWeight, &p.b}) {
          std::fill(values->begin() + from, values->begin() + to, 0.0f);
        }
        // The planes of std::vector zero themselves when sized: each on a run of its own.
        std::vector<float>* whole[] = {&p.luminanceWeight, &p.alpha, &field_[s]};
        for (std::size_t k = 0; k < std::size(whole); ++k) {
          // The vectors are dealt out by number: with 4 runs, alpha of scale 1 is number 1 * 3 + 1
          // = 4 and goes to run 0. Exactly one run matches a vector, so no two threads assign the
          // same one.
          if ((s * std::size(whole) + k) % static_cast<std::size_t>(runs) == static_cast<std::size_t>(run)) {
            whole[k]->assign(p.reference.size(), 0.0f);
          }
        }
      }
    }
  });
  InRuns(runs, threads, [&](std::int32_t firstRun, std::int32_t endRun) {
    for (std::int32_t run = firstRun; run < endRun; ++run) {
      for (Plane& p : planes_) {
        const auto [first, end] = rowsOf(p, run);
        const auto reduced = [&](std::int32_t y, float*) {
          return p.reference.data() + static_cast<std::size_t>(y) * p.width;
        };
        FilterRows<float>(reduced, p.width, p.height, window_, 0,
                          [&](std::int32_t y, const float* values) {
                            std::copy_n(values, p.width, p.meanY.data() + static_cast<std::size_t>(y) * p.width);
                          },
                          first, end);
        // The squares are made in the filter's own scratch row, so no plane of squares is needed.
        const auto squares = [&](std::int32_t y, float* row) {
          const float* from = reduced(y, row);
          for (std::int32_t x = 0; x < p.width; ++x) row[x] = from[x] * from[x];
          return static_cast<const float*>(row);
        };
        FilterRows<float>(squares, p.width, p.height, window_, 0,
                          [&](std::int32_t y, const float* values) {
                            const std::size_t at = static_cast<std::size_t>(y) * p.width;
                            for (std::int32_t x = 0; x < p.width; ++x) {
                              // The variance is G(y^2) - (G y)^2. The mean of this row was stored
                              // by the filter above, so the two filters can't change places.
                              p.varianceY[at + x] = values[x] - p.meanY[at + x] * p.meanY[at + x];
                            }
                          },
                          first, end);
      }
    }
  });
}

std::vector<float> StructureTerm::Reduce(const std::vector<float>& drawing, std::size_t s, std::int32_t threads) const {
  const std::int32_t block = scales_[s].block;
  const std::int32_t rows = (height_ + block - 1) / block;
  std::vector<float> out(static_cast<std::size_t>((width_ + block - 1) / block) * rows);
  InRuns(rows, threads,
         [&](std::int32_t first, std::int32_t end) { ReduceRows(drawing.data(), s, first, end, out.data()); });
  return out;
}

// A block cut by the image's edge is still divided by its full area, so its missing pixels count
// as black: 10 pixels across at block 4 leave 2 for the third block, and at 200 in all four rows
// they give 200 * 8 / 16 = 100. Only output rows [first, end) are touched, so runs can share
// `out`.
void StructureTerm::ReduceRows(const float* drawing, std::size_t s, std::int32_t first, std::int32_t end,
                               float* out) const {
  const std::int32_t block = scales_[s].block;
  const std::int32_t w = (width_ + block - 1) / block;
  std::fill(out + static_cast<std::size_t>(first) * w, out + static_cast<std::size_t>(end) * w, 0.0f);
  const float scale = 1.0f / static_cast<float>(block * block);
  for (std::int32_t y = first * block; y < std::min(end * block, height_); ++y) {
    const float* row = drawing + static_cast<std::size_t>(y) * width_;
    float* to = out + static_cast<std::size_t>(y / block) * w;
    for (std::int32_t x = 0; x < w; ++x, row += block) {
      const std::int32_t n = std::min(block, width_ - x * block);
      for (std::int32_t i = 0; i < n; ++i) to[x] += row[i] * scale;
    }
  }
}

// Scales by the full block area as ReduceRows does, however few of the block's pixels the cell
// holds. Where cells share a block, their values therefore add up to that of the reduced drawing,
// which is what lets Redraw change one cell by adding a difference.
void StructureTerm::ReduceCell(const float* u, std::size_t s, const Phase& phase, float* out) const {
  const std::int32_t block = scales_[s].block;
  const std::int32_t w = phase.width;
  std::fill_n(out, static_cast<std::size_t>(w) * phase.height, 0.0f);
  const float scale = 1.0f / static_cast<float>(block * block);
  for (std::int32_t y = 0; y < cellHeight_; ++y) {
    for (std::int32_t x = 0; x < cellWidth_; ++x) {
      out[((phase.top + y) / block) * w + (phase.left + x) / block] += u[y * cellWidth_ + x] * scale;
    }
  }
}

// The border is counted in reduced values, not pixels, at every scale. The test must match the
// range InnerMean sums over: Freeze divides by that count and hands out weight by this test.
bool StructureTerm::Inside(const Plane& plane, std::int32_t x, std::int32_t y) const {
  return x >= border_ && y >= border_ && x < plane.innerWidth - border_ && y < plane.innerHeight - border_;
}

// `varianceX` and `covariance` first hold plain products, are then filtered in place, and last
// lose the product of the means, so `meanX` must be finished before the second loop. `x` must have
// the size of the plane at scale s.
void StructureTerm::Moments(const std::vector<float>& x, std::size_t s, std::vector<float>* meanX,
                            std::vector<float>* varianceX, std::vector<float>* covariance,
                            std::int32_t threads) const {
  const Plane& p = planes_[s];
  varianceX->resize(x.size());
  covariance->resize(x.size());
  EachValue(p, threads, [&](std::size_t i) {
    (*varianceX)[i] = x[i] * x[i];
    (*covariance)[i] = x[i] * p.reference[i];
  });
  FilterSeparable(x.data(), p.width, p.height, window_, 0, meanX, threads);
  FilterSeparable(varianceX->data(), p.width, p.height, window_, 0, varianceX, threads);
  FilterSeparable(covariance->data(), p.width, p.height, window_, 0, covariance, threads);
  EachValue(p, threads, [&](std::size_t i) {
    (*varianceX)[i] -= (*meanX)[i] * (*meanX)[i];
    (*covariance)[i] -= (*meanX)[i] * p.meanY[i];
  });
}

// `denominator` comes back from Moments as the drawing's variance and becomes the full denominator
// in the loop. At scales without luminance both luminance maps stay 1, so the product is cs alone.
// Where drawing and reference are both flat, covariance and variances are 0 and cs is kC2 / kC2 =
// 1.
StructureTerm::Maps StructureTerm::MapsOf(const std::vector<float>& x, std::size_t s, std::int32_t threads) const {
  const Plane& p = planes_[s];
  Maps maps;
  std::vector<float> covariance;
  Moments(x, s, &maps.meanX, &maps.denominator, &covariance, threads);
  const std::size_t n = x.size();
  maps.cs.resize(n);
  maps.luminance.assign(n, 1.0f);
  maps.luminanceDenominator.assign(n, 1.0f);
  maps.product.resize(n);
  EachValue(p, threads, [&](std::size_t i) {
    const double d = static_cast<double>(maps.denominator[i]) + p.varianceY[i] + kC2;
    maps.denominator[i] = static_cast<float>(d);
    maps.cs[i] = static_cast<float>((2.0 * covariance[i] + kC2) / d);
    if (scales_[s].luminance) {
      const double mx = maps.meanX[i];
      const double my = p.meanY[i];
      const double e = mx * mx + my * my + kC1;
      maps.luminanceDenominator[i] = static_cast<float>(e);
      maps.luminance[i] = static_cast<float>((2 * mx * my + kC1) / e);
    }
    maps.product[i] = maps.luminance[i] * maps.cs[i];
  });
  return maps;
}

// A plane too small for its borders has no inner value: innerWidth 9 with border 5 would run from
// 5 to below 4. The mean is then given as 1, whose logarithm is 0, and `count` tells the caller.
double StructureTerm::InnerMean(const Plane& plane, const std::vector<float>& values, std::size_t* count) const {
  double sum = 0;
  *count = 0;
  for (std::int32_t y = border_; y < plane.innerHeight - border_; ++y) {
    for (std::int32_t x = border_; x < plane.innerWidth - border_; ++x) {
      sum += values[static_cast<std::size_t>(y) * plane.width + x];
      ++*count;
    }
  }
  return *count > 0 ? sum / static_cast<double>(*count) : 1.0;
}

// The sum is the logarithm of the scales' means multiplied together, each raised to its weight. It
// measures the drawing itself and neither reads nor changes the frozen weights, unlike Objective.
double StructureTerm::LogContrastStructure(const std::vector<float>& drawing) const {
  double total = 0;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const Maps maps = MapsOf(Reduce(drawing, s), s);
    std::size_t count = 0;
    const double mean = InnerMean(planes_[s], maps.product, &count);
    // Multi-scale SSIM counts a mean below 0 as 0; a small floor keeps the logarithm finite.
    if (count > 0) total += scales_[s].weight * std::log(std::max(mean, 1e-3));
  }
  return total;
}

// Fits a quadratic in the drawing to the negated sum of LogContrastStructure, with the same slope
// at `drawing` while each mean is above the floor. As d(cs) = (2 d(covariance) - cs d(varianceX))
// / denominator, `a` weighs the covariance and `ac` the variance. The weights then stand still
// until the next Freeze, so the effect of changing a cell can be worked out exactly.
void StructureTerm::Freeze(const std::vector<float>& drawing, std::int32_t threads) {
  auto freeze = [&](std::size_t s, std::int32_t threads) {
    Plane& p = planes_[s];
    const std::vector<float> x = Reduce(drawing, s, threads);
    const Maps maps = MapsOf(x, s, threads);
    std::size_t count = 0;
    const double mean = std::max(InnerMean(p, maps.product, &count), 1e-3);
    // d(l cs) = l dcs + cs dl: each factor's surrogate weighted by the other.
    std::vector<float> luminanceWeight(p.a.size(), 0.0f);
    // The slope of weight * log(mean) by one inner value: weight 0.3, 1000 values and a mean of
    // 0.6 give 0.3 / 600 = 0.0005. With a count of 0 the quotient goes unused, since Inside is
    // then false everywhere.
    const double inside = scales_[s].weight / (static_cast<double>(count) * mean);
    EachValue(p, threads, [&](std::size_t i) {
      const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(p.width));
      const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(p.width));
      const double scale = Inside(p, x, y) ? inside : 0.0;
      p.a[i] = static_cast<float>(scale * maps.luminance[i] / maps.denominator[i]);
      p.ac[i] = p.a[i] * maps.cs[i];
      if (scales_[s].luminance) {
        // The luminance is treated likewise: d(l) = (2 my d(mx) - l d(mx^2)) / e, so this weighs
        // the product of the means and `lb` the square of the drawing's mean.
        luminanceWeight[i] = static_cast<float>(scale * maps.cs[i] / maps.luminanceDenominator[i]);
      }
      p.lb[i] = luminanceWeight[i] * maps.luminance[i];
      // The variance holds (G x)^2 with a minus and the luminance part holds it with a plus. The
      // difference is the one weight with which (G x)^2 is taken off.
      p.windowWeight[i] = p.ac[i] - p.lb[i];
    });
    // The kernel is symmetric, so the sum of ac * G(x^2) equals the sum of G(ac) * x^2. `alpha` is
    // thus the weight of a reduced value's own square.
    FilterSeparable(p.ac.data(), p.width, p.height, window_, 0, &p.alpha, threads);
    // b = y G(a) - G(a G y) + G(m G y), m the luminance weight.
    std::vector<float> windowA;
    FilterSeparable(p.a.data(), p.width, p.height, window_, 0, &windowA, threads);
    // The last two terms of b are both filtered, so they are joined first and cost one filter
    // instead of two.
    std::vector<float> weighted(p.a.size());
    EachValue(p, threads, [&](std::size_t i) { weighted[i] = (p.a[i] - luminanceWeight[i]) * p.meanY[i]; });
    FilterSeparable(weighted.data(), p.width, p.height, window_, 0, &weighted, threads);
    EachValue(p, threads, [&](std::size_t i) { p.b[i] = p.reference[i] * windowA[i] - weighted[i]; });
    // Moved only now, as the loops above still read it.
    p.luminanceWeight = std::move(luminanceWeight);
    // Comes last because FieldOf reads the plane's alpha, windowWeight and b.
    field_[s] = FieldOf(x, s, threads);
  };
  // Without this, `helpers` would be -1 and the first scale would be looked up in an empty list.
  if (scales_.empty()) return;
  // The scales are independent: the coarser ones each on a thread of its
  // own when there are threads to spare, the finest (as large as all the
  // others together) with the rest for its filters.
  const auto scales = static_cast<std::int32_t>(scales_.size());
  // Five scales on 8 threads give 4 helpers, leaving 8 - 4 = 4 threads for scale 0. On 4 threads
  // there are 3 helpers, and the first run does scale 4 after scale 0.
  const std::int32_t helpers = std::min(scales - 1, std::max(threads, 1) - 1);
  // There are as many items as threads, so that a run is one item and `first` names its scale; the
  // end of the run is not looked at.
  InRuns(helpers + 1, helpers + 1, [&](std::int32_t first, std::int32_t) {
    if (first > 0) {
      freeze(static_cast<std::size_t>(first), 1);
      return;
    }
    freeze(0, std::max(1, threads - helpers));
    for (std::int32_t s = helpers + 1; s < scales; ++s) freeze(static_cast<std::size_t>(s), 1);
  });
}

// Half the slope of the frozen quadratic, sum of alpha x^2 - windowWeight (G x)^2 - 2 b x, by each
// reduced value. Apart from b it is linear in x, so a change of the drawing changes the field by
// the same formula without b; Redraw relies on that.
std::vector<float> StructureTerm::FieldOf(const std::vector<float>& x, std::size_t s, std::int32_t threads) const {
  const Plane& p = planes_[s];
  std::vector<float> spread;
  FilterSeparable(x.data(), p.width, p.height, window_, 0, &spread, threads);
  EachValue(p, threads, [&](std::size_t i) { spread[i] *= p.windowWeight[i]; });
  FilterSeparable(spread.data(), p.width, p.height, window_, 0, &spread, threads);
  std::vector<float> field(x.size());
  EachValue(p, threads, [&](std::size_t i) { field[i] = p.alpha[i] * x[i] - spread[i] - p.b[i]; });
  return field;
}

// Works from the drawing with the weights of the last Freeze and leaves field_ alone. After a
// series of Redraws, with every Pending merged, field_ differs from this by rounding alone.
std::vector<std::vector<float>> StructureTerm::FieldFromScratch(const std::vector<float>& drawing) const {
  std::vector<std::vector<float>> field(scales_.size());
  for (std::size_t s = 0; s < scales_.size(); ++s) field[s] = FieldOf(Reduce(drawing, s), s);
  return field;
}

// The frozen quadratic itself; lower is better, its sign being opposite to that of
// LogContrastStructure. Terms that don't depend on the drawing are left out, so differences
// between drawings have a meaning but the value alone has none. The loop can cover the whole plane
// because the weights are 0 outside the inner part.
double StructureTerm::Objective(const std::vector<float>& drawing) const {
  double total = 0;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const Plane& p = planes_[s];
    std::vector<float> meanX;
    std::vector<float> varianceX;
    std::vector<float> covariance;
    Moments(Reduce(drawing, s), s, &meanX, &varianceX, &covariance);
    for (std::size_t i = 0; i < varianceX.size(); ++i) {
      total += static_cast<double>(p.ac[i]) * varianceX[i] - 2.0 * p.a[i] * covariance[i] +
               static_cast<double>(p.lb[i]) * meanX[i] * meanX[i] -
               2.0 * p.luminanceWeight[i] * meanX[i] * p.meanY[i];
    }
  }
  return total;
}

// Each mask holds cellWidth x cellHeight values, row by row, and its number is the glyph index in
// later calls. The tables are for a luma of 1 and are scaled at use. Every vector gets its length
// before the threads start; a thread then writes only to the entries of its own glyphs.
void StructureTerm::SetGlyphs(const std::vector<std::vector<float>>& masks, std::int32_t threads) {
  for (Plane& plane : planes_) {
    for (Phase& phase : plane.phases) {
      phase.glyphBlocks.assign(masks.size(), std::vector<float>(static_cast<std::size_t>(phase.width) * phase.height));
      phase.glyphWindow.resize(masks.size());
      phase.glyphWindowEnergy.assign(masks.size(), 0.0f);
    }
  }
  // Each glyph at every scale and phase on its own; the profiles after, summed over the glyphs in order.
  InRuns(static_cast<std::int32_t>(masks.size()), threads, [&](std::int32_t first, std::int32_t end) {
    for (auto g = static_cast<std::size_t>(first); g < static_cast<std::size_t>(end); ++g) {
      for (std::size_t s = 0; s < scales_.size(); ++s) {
        for (Phase& phase : planes_[s].phases) {
          ReduceCell(masks[g].data(), s, phase, phase.glyphBlocks[g].data());
          // Grown by the radius, the patch keeps what the window spreads beyond the cell's blocks.
          // What falls off the plane depends on the cell's place, so it is left out later, in
          // Weigh and Energy.
          FilterSeparable(phase.glyphBlocks[g].data(), phase.width, phase.height, window_, radius_,
                          &phase.glyphWindow[g]);
          double energy = 0;
          for (float v : phase.glyphWindow[g]) energy += static_cast<double>(v) * v;
          phase.glyphWindowEnergy[g] = static_cast<float>(energy);
        }
      }
    }
  });
  for (Plane& plane : planes_) {
    for (Phase& phase : plane.phases) {
      // The profile shows where in the patch the glyphs' window energy lies, scaled to sum 1:
      // squares of 3 and 1 at one position, out of a total of 40, give 4 / 40 = 0.1. If all glyphs
      // are blank, the total is 0 and the profile is set to 0 instead of dividing.
      phase.profile.assign(phase.glyphWindow.empty() ? 0 : phase.glyphWindow[0].size(), 0.0f);
      double total = 0;
      for (const std::vector<float>& window : phase.glyphWindow) {
        for (std::size_t i = 0; i < window.size(); ++i) {
          phase.profile[i] += window[i] * window[i];
          total += static_cast<double>(window[i]) * window[i];
        }
      }
      for (float& v : phase.profile) v = total > 0 ? static_cast<float>(v / total) : 0.0f;
    }
  }
}

// The index follows the order in which the constructor pushed the phases, row by row. A cell 6
// wide at left 18 on blocks of 4 starts in block 4 at offset 2, so its phase column is 2 / 2 = 1.
// The cell must lie within the image; its patch may hang over the plane's edge, and the users clip
// it.
StructureTerm::Placement StructureTerm::Place(std::size_t s, std::int32_t left, std::int32_t top) const {
  const Plane& p = planes_[s];
  const std::int32_t block = scales_[s].block;
  const Phase& phase =
      p.phases[static_cast<std::size_t>((top % block) / p.stepY * p.phasesAcross + (left % block) / p.stepX)];
  return {block,       phase.width, phase.height, left / block, top / block, phase.width + 2 * radius_,
          phase.height + 2 * radius_, &phase};
}

std::int32_t StructureTerm::Reach() const {
  // Radius 5 and block 8 give a reach of 11 * 8 = 88 pixels.
  std::int32_t reach = 0;
  // The window twice around the blocks a cell touches, which may reach a
  // block past its own pixels.
  for (const StructureScale& scale : scales_) reach = std::max(reach, (2 * radius_ + 1) * scale.block);
  return reach;
}

StructureTerm::Pending StructureTerm::MakePending(std::int32_t apart, std::int32_t top, std::int32_t bottom) const {
  Pending pending;
  pending.field.resize(scales_.size());
  pending.offset.assign(scales_.size(), 0);
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const std::int32_t block = scales_[s].block;
    // Changes on either side of a gap this wide don't meet, so the scale's field is left empty,
    // which tells CellField and Redraw to use field_ directly. Radius 5 at block 2 needs 2 * 11 *
    // 2 = 44 pixels: an `apart` of 40 keeps the changes aside, 44 does not.
    if (2 * (2 * radius_ + 1) * block <= apart) continue;
    // A cell's change reaches twice the window's radius past its blocks.
    const Plane& p = planes_[s];
    // Pixel rows 64 to 128 at block 4 with radius 5 keep plane rows 16 - 10 = 6 to 32 + 10 = 42.
    // `offset` is the plane index of the first value kept. Cells outside [top, bottom) must not be
    // redrawn into this Pending, as their changes could fall outside it.
    const std::int32_t first = std::max(0, top / block - 2 * radius_);
    const std::int32_t end = std::min(p.height, (bottom + block - 1) / block + 2 * radius_);
    pending.offset[s] = static_cast<std::size_t>(first) * p.width;
    pending.field[s].assign(static_cast<std::size_t>(std::max(0, end - first)) * p.width, 0.0f);
  }
  return pending;
}

// The changes are differences, so bands that overlap simply add up. Clearing them lets the same
// Pending serve another round and makes a second Merge add nothing. field_ is written without a
// lock, so no other call may be using it meanwhile.
void StructureTerm::Merge(Pending* pending) {
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    std::vector<float>& aside = pending->field[s];
    float* field = field_[s].data() + pending->offset[s];
    for (std::size_t i = 0; i < aside.size(); ++i) {
      field[i] += aside[i];
      aside[i] = 0.0f;
    }
  }
}

void StructureTerm::Weigh(const Plane& plane, std::int32_t left, std::int32_t top, std::int32_t pw, std::int32_t ph,
                          const float* patch, std::vector<float>* weighted) const {
  weighted->assign(static_cast<std::size_t>(pw) * ph, 0.0f);
  // The patch starts `radius` values left of and above the cell's first block. With radius 5 and
  // left 2, x0 is 3, which is plane column 2 - 5 + 3 = 0. Values off the plane keep the 0 of the
  // assign.
  const std::int32_t x0 = std::max(0, radius_ - left);
  const std::int32_t x1 = std::min(pw, plane.width - left + radius_);
  for (std::int32_t y = std::max(0, radius_ - top); y < std::min(ph, plane.height - top + radius_); ++y) {
    const float* ac =
        plane.windowWeight.data() + static_cast<std::size_t>(top - radius_ + y) * plane.width + left - radius_;
    const float* in = patch + static_cast<std::size_t>(y) * pw;
    float* out = weighted->data() + static_cast<std::size_t>(y) * pw;
    for (std::int32_t x = x0; x < x1; ++x) out[x] = ac[x] * in[x];
  }
}

// Gives, for each pixel of the cell, half the slope of the frozen quadratic as it would be with
// the cell black. Drawing a glyph there in luma L then adds L^2 * Energy + 2 L * (sum of mask *
// out), so candidates can be compared without redrawing. `glyph` and `luma` must be what the field
// counts the cell as showing.
void StructureTerm::CellField(std::int32_t left, std::int32_t top, std::size_t glyph, float luma, float* out,
                              Scratch* scratch, const Pending* pending) const {
  std::vector<float>& weighted = scratch->weighted;
  std::vector<float>& spreadPatch = scratch->spread;
  std::vector<float>& values = scratch->patch;
  std::fill_n(out, static_cast<std::size_t>(cellWidth_) * cellHeight_, 0.0f);
  const float* k = window_.data() + radius_;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const Plane& p = planes_[s];
    const auto [block, w, h, l, t, pw, ph, phase] = Place(s, left, top);
    Weigh(p, l, t, pw, ph, phase->glyphWindow[glyph].data(), &weighted);
    // G of the weighted patch on the cell's blocks alone: rows, then columns.
    spreadPatch.assign(static_cast<std::size_t>(ph) * w, 0.0f);
    // The patch is wider than the blocks by the radius on each side, so in[x + d] stays within it.
    // All ph rows are kept, as the column pass needs the radius above and below.
    for (std::int32_t y = 0; y < ph; ++y) {
      const float* in = weighted.data() + static_cast<std::size_t>(y) * pw + radius_;
      float* to = spreadPatch.data() + static_cast<std::size_t>(y) * w;
      for (std::int32_t d = -radius_; d <= radius_; ++d) {
        for (std::int32_t x = 0; x < w; ++x) to[x] += k[d] * in[x + d];
      }
    }
    const std::vector<float>& blocks = phase->glyphBlocks[glyph];
    // The factor with which ReduceCell counts one pixel in its block, so a pixel's slope is its
    // block's slope times this.
    const float share = 1.0f / static_cast<float>(block * block);
    const bool keptAside = pending != nullptr && !pending->field[s].empty();
    const float* aside = keptAside ? pending->field[s].data() : nullptr;
    const std::size_t shift = keptAside ? pending->offset[s] : 0;
    values.resize(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        float spread = 0;
        for (std::int32_t d = -radius_; d <= radius_; ++d) {
          spread += k[d] * spreadPatch[static_cast<std::size_t>(y + radius_ + d) * w + x];
        }
        const std::size_t q = static_cast<std::size_t>(t + y) * p.width + l + x;
        // What the cell's present glyph contributes to the field, by the same formula Redraw adds
        // it with; taking it off leaves the field of everything else.
        const float own = luma * (p.alpha[q] * blocks[y * w + x] - spread);
        // Changes kept aside are not in field_ yet. The sum shows this Pending's own changes, but
        // those in another Pending stay unseen until merged.
        const float field = aside != nullptr ? field_[s][q] + aside[q - shift] : field_[s][q];
        values[y * w + x] = (field - own) * share;
      }
    }
    // Each pixel takes its block's value.
    for (std::int32_t y = 0; y < cellHeight_; ++y) {
      const float* from = values.data() + static_cast<std::size_t>((phase->top + y) / block) * w;
      float* row = out + static_cast<std::size_t>(y) * cellWidth_;
      for (std::int32_t x = 0; x < cellWidth_; ++x) row[x] += from[(phase->left + x) / block];
    }
  }
}

// The quadratic's term for one glyph at luma 1: the sum of alpha m^2 less the sum of windowWeight
// (G m)^2, where m is the glyph reduced to blocks. A luma L multiplies it by L^2.
double StructureTerm::Energy(std::int32_t left, std::int32_t top, std::size_t glyph) const {
  double total = 0;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const Plane& p = planes_[s];
    const auto [block, w, h, l, t, pw, ph, phase] = Place(s, left, top);
    const std::vector<float>& blocks = phase->glyphBlocks[glyph];
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const float v = blocks[y * w + x];
        total += static_cast<double>(p.alpha[static_cast<std::size_t>(t + y) * p.width + l + x]) * v * v;
      }
    }
    // The window's part, the weights times the patch squared where the patch is on the plane.
    const float* patch = phase->glyphWindow[glyph].data();
    const std::int32_t x0 = std::max(0, radius_ - l);
    const std::int32_t x1 = std::min(pw, p.width - l + radius_);
    float window = 0;
    for (std::int32_t y = std::max(0, radius_ - t); y < std::min(ph, p.height - t + radius_); ++y) {
      const float* weight =
          p.windowWeight.data() + static_cast<std::size_t>(t - radius_ + y) * p.width + l - radius_;
      const float* row = patch + static_cast<std::size_t>(y) * pw;
      for (std::int32_t x = x0; x < x1; ++x) window += weight[x] * row[x] * row[x];
    }
    total -= window;
  }
  return total;
}

// Estimates Energy for many glyphs at once. The window's part becomes one mean weight for the cell
// times the glyph's window energy, so the weights under the patch are read once instead of once a
// glyph. The estimate is exact, up to rounding, for a glyph whose squared patch has the shape of
// the profile.
void StructureTerm::GlyphEnergies(std::int32_t left, std::int32_t top, float* out, Scratch* scratch,
                                  const std::uint16_t* list, std::size_t count) const {
  std::vector<float>& weighted = scratch->weighted;
  std::vector<float>& work = scratch->patch;
  const std::size_t glyphs =
      list != nullptr ? count : planes_.empty() ? 0 : planes_[0].phases[0].glyphBlocks.size();
  // `out` is indexed by glyph number, not by position in `list`, and glyphs that are not listed
  // keep their old entries.
  for (std::size_t i = 0; i < glyphs; ++i) out[list != nullptr ? list[i] : i] = 0.0f;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const Plane& p = planes_[s];
    const auto [block, w, h, l, t, pw, ph, phase] = Place(s, left, top);
    Weigh(p, l, t, pw, ph, phase->profile.data(), &weighted);
    // As the profile sums to 1, this is a mean of the weights, with places off the plane counted
    // as 0. A mean of 0.002 takes 0.1 off a glyph whose window energy is 50.
    float meanAc = 0;
    for (float v : weighted) meanAc += v;
    work.resize(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) work[y * w + x] = p.alpha[static_cast<std::size_t>(t + y) * p.width + l + x];
    }
    for (std::size_t i = 0; i < glyphs; ++i) {
      const std::size_t g = list != nullptr ? list[i] : i;
      const std::vector<float>& m = phase->glyphBlocks[g];
      float diagonal = 0;
      for (std::size_t i = 0; i < m.size(); ++i) diagonal += work[i] * m[i] * m[i];
      out[g] += diagonal - meanAc * phase->glyphWindowEnergy[g];
    }
  }
}

// Adds the effect of the difference between two glyphs to the field, in place of computing it
// anew. `from` and `fromLuma` must be what the cell was last counted as, or the field no longer
// matches the drawing. The drawing itself is not changed here.
void StructureTerm::Redraw(std::int32_t left, std::int32_t top, std::size_t from, float fromLuma, std::size_t to,
                           float toLuma, Scratch* scratch, Pending* pending) {
  std::vector<float>& weighted = scratch->weighted;
  std::vector<float>& spreadPatch = scratch->spread;
  std::vector<float>& work = scratch->patch;
  for (std::size_t s = 0; s < scales_.size(); ++s) {
    const Plane& p = planes_[s];
    const auto [block, w, h, l, t, pw, ph, phase] = Place(s, left, top);
    work.resize(static_cast<std::size_t>(pw) * ph);
    const float* before = phase->glyphWindow[from].data();
    const float* after = phase->glyphWindow[to].data();
    // Filtering is linear, so the patch of the difference comes from the two stored patches
    // without running the window again.
    for (std::size_t i = 0; i < work.size(); ++i) work[i] = toLuma * after[i] - fromLuma * before[i];
    Weigh(p, l, t, pw, ph, work.data(), &weighted);
    // `work` is free again once Weigh has put its products into `weighted`, so it serves here as
    // the row scratch.
    WindowGrown(weighted.data(), pw, ph, window_.data() + radius_, radius_, &work, &spreadPatch);
    const std::int32_t sw = pw + 2 * radius_;
    const std::int32_t sh = ph + 2 * radius_;
    // The values change in the plane, or in the band's rows kept aside,
    // which start `shift` values into it.
    const bool keptAside = pending != nullptr && !pending->field[s].empty();
    float* f = keptAside ? pending->field[s].data() : field_[s].data();
    const auto shift = static_cast<std::ptrdiff_t>(keptAside ? pending->offset[s] : 0);
    // The twice-spread patch starts 2 radius before the cell's blocks: with radius 5 and l = 4, x0
    // is 6, which is plane column 4 - 10 + 6 = 0.
    const std::int32_t x0 = std::max(0, 2 * radius_ - l);
    const std::int32_t x1 = std::min(sw, p.width - l + 2 * radius_);
    for (std::int32_t y = std::max(0, 2 * radius_ - t); y < std::min(sh, p.height - t + 2 * radius_); ++y) {
      // Signed arithmetic, since near the left edge l - 2 radius is below 0 until x is added.
      float* row = f + (static_cast<std::ptrdiff_t>(t - 2 * radius_ + y) * p.width + l - 2 * radius_ - shift);
      const float* spread = spreadPatch.data() + static_cast<std::size_t>(y) * sw;
      for (std::int32_t x = x0; x < x1; ++x) row[x] -= spread[x];
    }
    const std::vector<float>& mFrom = phase->glyphBlocks[from];
    const std::vector<float>& mTo = phase->glyphBlocks[to];
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::size_t q = static_cast<std::size_t>(t + y) * p.width + l + x;
        // The alpha part stays within the cell's own blocks, as it weighs each value's own square.
        // With the spread taken off above, it completes the change.
        f[static_cast<std::ptrdiff_t>(q) - shift] +=
            p.alpha[q] * (toLuma * mTo[y * w + x] - fromLuma * mFrom[y * w + x]);
      }
    }
  }
}

}  // namespace charveil

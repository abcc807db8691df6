// The close-up half of the distance conversion's objective: multi-scale
// SSIM's contrast-structure of a drawing's luma against the image's, with the
// SSIM maps frozen so that the term is a weighted quadratic in the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/thread_runs.h"
#include "convert/unset_vector.h"

namespace charveil {

// One scale of the term: the drawing and the image as means of block x block
// pixels, weighted as multi-scale SSIM weighs that scale; with `luminance`,
// its luminance term l_p = (2 mean_p(x) mean_p(y) + C1) / (mean_p(x)^2 +
// mean_p(y)^2 + C1) times cs_p, as at multi-scale SSIM's coarsest scale.
struct StructureScale {
  std::int32_t block = 1;
  double weight = 1;
  bool luminance = false;
};

// With x the drawing and y the image at a scale, each a plane of luma (sRGB
// byte values), the SSIM window's variances and covariance at a pixel p give
// cs_p = (2 cov_p + C2) / (var_p(x) + var_p(y) + C2). Freezing the maps of a
// drawing x0, with a_p = weight / (pixels x mean cs x (var_p(x0) + var_p(y)
// + C2)) inside the border and c_p = cs_p(x0), the term is
//   E(x) = sum over scales and p of a_p (c_p var_p(x) - 2 cov_p(x, y)),
// whose gradient at x0 is minus that of sum over scales of weight x
// log(mean cs): lowering E raises the scales' contrast-structure, most where
// the drawing can still gain it. At a scale with luminance the maps' mean
// is that of l cs: a_p takes the factor l_p, and with m_p = weight x cs_p /
// (pixels x mean x (mean_p(x0)^2 + mean_p(y)^2 + C1)) E adds
// m_p (l_p mean_p(x)^2 - 2 mean_p(x) mean_p(y)). E = x' H x - 2 b' x with
//   H = diag(alpha) - G diag(a c - m l) G, alpha = G(a c),
//   b = y G(a) - G((a - m) G y),
// G the window (symmetric, zeros outside the plane). The field F = H x - b is
// kept per scale and updated as cells change.
class StructureTerm {
 public:
  // Room for the cell operations' patches: one per thread.
  struct Scratch {
    std::vector<float> patch;
    std::vector<float> weighted;
    std::vector<float> spread;
  };
  // What a band of cells adds to the fields of the scales whose changes
  // reach past the bands swept beside it: kept aside while the bands are
  // swept and added in after them (Merge), in the bands' order, so that no
  // two threads write the same values and the sums do not depend on them.
  struct Pending {
    // Per scale, the rows the band's changes reach; empty for a scale changed in place.
    std::vector<std::vector<float>> field;
    std::vector<std::size_t> offset;  // per scale: where in the plane field's first value lies
  };

  // `reference`: the image's luma, width x height, rows top-down. The cells
  // the drawing changes by are cellWidth x cellHeight on a grid from the
  // origin. A block need not divide a cell: a cell then covers parts of the
  // blocks at its sides, and its glyphs' block means are kept for each place
  // a cell can start inside a block. A scale's plane holds the blocks the
  // last pixels only partly fill (zeros beyond the picture); its mean leaves
  // them out with the border, as multi-scale SSIM's halving drops them.
  // Made on up to `threads` threads, the same for any number.
  StructureTerm(const float* reference, std::int32_t width, std::int32_t height, std::int32_t cellWidth,
                std::int32_t cellHeight, std::vector<StructureScale> scales, double windowSigma,
                std::int32_t windowRadius, std::int32_t border, std::int32_t threads = 1);
  // The glyphs whose energy GlyphEnergies estimates (cellWidth x cellHeight,
  // 1 for ink), on up to `threads` threads.
  void SetGlyphs(const std::vector<std::vector<float>>& masks, std::int32_t threads = 1);

  // Freezes the SSIM maps of `drawing` (width x height) and makes the field
  // afresh, on up to `threads` threads.
  void Freeze(const std::vector<float>& drawing, std::int32_t threads = 1);

  // sum over scales of weight x log(mean cs) of the drawing: what Freeze linearises.
  double LogContrastStructure(const std::vector<float>& drawing) const;
  // E of the drawing under the frozen maps.
  double Objective(const std::vector<float>& drawing) const;

  // F per scale (rows top-down, width / block values a row), as kept and afresh.
  const std::vector<std::vector<float>>& Field() const { return field_; }
  std::vector<std::vector<float>> FieldFromScratch(const std::vector<float>& drawing) const;

  // The cells' drawings are glyphs in one luma each: glyph g of SetGlyphs
  // at luma v is v m_g.
  //
  // For the cell at (left, top), drawn now as glyph g at luma v: F - H v m_g,
  // the field the rest of the drawing makes, brought to each of the cell's
  // pixels (the sum over scales of its block's value over block^2), so that
  // drawing the cell as u adds 2 out . u + u' H u to E.
  // `pending`: the cell's band's changes kept aside, if any.
  void CellField(std::int32_t left, std::int32_t top, std::size_t glyph, float luma, float* out, Scratch* scratch,
                 const Pending* pending = nullptr) const;
  // m_g' H m_g at the cell at (left, top).
  double Energy(std::int32_t left, std::int32_t top, std::size_t glyph) const;
  // An estimate of Energy for every glyph: exact on the diagonal, the
  // window's part with a c taken as its mean under the glyphs' (G m)^2. Where
  // the drawing is anticorrelated with the image (c < 0) H is not positive
  // and the energies may be negative. With `list`, only its `count` glyphs
  // (out holds room for every glyph, indexed by glyph).
  void GlyphEnergies(std::int32_t left, std::int32_t top, float* out, Scratch* scratch,
                     const std::uint16_t* list = nullptr, std::size_t count = 0) const;
  // How far (in picture pixels) a cell's change reaches into the field:
  // cells this far apart or more may change side by side.
  std::int32_t Reach() const;
  // The field after the cell changed from glyph `from` at luma `fromLuma`
  // to `to` at `toLuma`: F += H (toLuma m_to - fromLuma m_from).
  // The part of the scales `pending` keeps goes there.
  void Redraw(std::int32_t left, std::int32_t top, std::size_t from, float fromLuma, std::size_t to, float toLuma,
              Scratch* scratch, Pending* pending = nullptr);
  // Room for the changes of the cells of picture rows [top, bottom) (a
  // band) whose neighbours swept beside it are `apart` pixels away: the
  // scales whose changes reach farther than half of that, over the rows
  // the band's changes reach there.
  Pending MakePending(std::int32_t apart, std::int32_t top, std::int32_t bottom) const;
  // Adds the changes kept aside to the fields, and clears them.
  void Merge(Pending* pending);

 private:
  // A place where a cell can start inside a block (its offset there), the
  // blocks a cell there touches, and its glyphs' block means.
  struct Phase {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::vector<float>> glyphBlocks;  // per glyph: its mask's share of each block's mean
    std::vector<std::vector<float>> glyphWindow;  // per glyph: G of them, grown by the radius
    std::vector<float> glyphWindowEnergy;         // per glyph: |G m|^2
    std::vector<float> profile;                   // the glyphs' (G m)^2, their mean, summing to 1
  };
  struct Plane {
    std::int32_t width = 0;   // blocks, the last ones perhaps partly filled
    std::int32_t height = 0;
    std::int32_t innerWidth = 0;   // whole blocks, whose inside the mean takes
    std::int32_t innerHeight = 0;
    UnsetVector<float> reference;  // y
    UnsetVector<float> meanY;      // G y
    UnsetVector<float> varianceY;  // G(y^2) - (G y)^2
    UnsetVector<float> a;
    UnsetVector<float> ac;         // a c
    std::vector<float> luminanceWeight;  // m
    UnsetVector<float> lb;               // m l
    UnsetVector<float> windowWeight;     // a c - m l
    std::vector<float> alpha;      // G(a c)
    UnsetVector<float> b;
    // The offsets a cell can start at inside a block, a step apart (the
    // greatest common divisor of the block and the cell's side).
    std::int32_t stepX = 1;
    std::int32_t stepY = 1;
    std::int32_t phasesAcross = 1;
    std::vector<Phase> phases;
  };
  // A cell at scale s: the block, its blocks a side, where they start, the
  // window's patch around them and the cell's place in its first block.
  struct Placement {
    std::int32_t block, width, height, left, top, patchWidth, patchHeight;
    const Phase* phase;
  };
  Placement Place(std::size_t s, std::int32_t left, std::int32_t top) const;
  // F at scale s for the drawing's block means x there.
  std::vector<float> FieldOf(const std::vector<float>& x, std::size_t s, std::int32_t threads = 1) const;
  // The drawing's block means at scale s, in runs of block rows on up to `threads` threads.
  std::vector<float> Reduce(const std::vector<float>& drawing, std::size_t s, std::int32_t threads = 1) const;
  // Its rows [first, end) of them into those rows of `out`.
  void ReduceRows(const float* drawing, std::size_t s, std::int32_t first, std::int32_t end, float* out) const;
  // The cell's drawing u at scale s, placed as `phase`: its share of each
  // block's mean.
  void ReduceCell(const float* u, std::size_t s, const Phase& phase, float* out) const;
  // a c times `patch` (patchWidth x patchHeight: the window's reach around
  // the cell's blocks, which start at left, top), into `weighted`.
  void Weigh(const Plane& plane, std::int32_t left, std::int32_t top, std::int32_t patchWidth,
             std::int32_t patchHeight, const float* patch, std::vector<float>* weighted) const;
  // The window's mean and variance of a drawing at scale s and its
  // covariance with the image, filtered on up to `threads` threads.
  void Moments(const std::vector<float>& x, std::size_t s, std::vector<float>* meanX, std::vector<float>* varianceX,
               std::vector<float>* covariance, std::int32_t threads = 1) const;
  // The mean of a map inside the border, and how many pixels that is.
  double InnerMean(const Plane& plane, const std::vector<float>& values, std::size_t* count) const;
  // The SSIM maps of a drawing at scale s (l 1 at a scale without luminance).
  struct Maps {
    std::vector<float> meanX;
    std::vector<float> cs;
    std::vector<float> denominator;  // var(x) + var(y) + C2
    std::vector<float> luminance;
    std::vector<float> luminanceDenominator;  // mean(x)^2 + mean(y)^2 + C1
    std::vector<float> product;               // l cs
  };
  Maps MapsOf(const std::vector<float>& x, std::size_t s, std::int32_t threads = 1) const;
  bool Inside(const Plane& plane, std::int32_t x, std::int32_t y) const;

  std::int32_t width_;
  std::int32_t height_;
  std::int32_t cellWidth_;
  std::int32_t cellHeight_;
  std::vector<StructureScale> scales_;
  std::vector<float> window_;
  std::int32_t radius_;
  std::int32_t border_;
  std::vector<Plane> planes_;
  std::vector<std::vector<float>> field_;
};

}  // namespace charveil

// The distance conversion: the picture whose drawing best matches the image
// both as the eye sees a screen from a few steps back (tones in linear light
// under a wide blur) and up close (multi-scale SSIM's contrast-structure of
// the luma), with a small price on neighbouring cells that show different
// glyphs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "art/picture_content.h"
#include "convert/converter.h"
#include "convert/glyph_ink.h"
#include "convert/rgb_lanes.h"
#include "convert/structure_term.h"
#include "convert/unset_vector.h"
#include "imaging/rgba_image.h"

namespace charveil {

// The method's constants, with why each has its value.
struct DistanceParameters {
  // The eye's blur from a few steps back, in screen pixels: enough to merge
  // the strokes of a glyph into a tone, little enough that where the ink
  // sits in an 8 x 12 cell still shows (edges, the half of a cell lit). On
  // the training photos 1.75 led 1.5 for both fonts and matched 2 (at the
  // same SSIM from afar), at a smaller reach.
  double sigma = 1.75;
  // 3.3 sigma: the weights left out beyond it sum to less than 0.2 %.
  std::int32_t radius = 6;
  // Linear light up to the knee is kept as it is; brighter tones are
  // squeezed toward what the densest glyph can show, so bright areas keep
  // their gradations instead of all clipping to that glyph in full colour.
  // At 0 the whole range is squeezed, most gently in the dark: on the
  // training photos that led a knee at 0.05, 0.1 or 0.2 for both fonts (the
  // drawing from afar follows the photo's contrast, not only its tones).
  double knee = 0.0;
  // The squeezed highlights approach 96 % of the densest glyph's ink
  // coverage (0.44 for a glyph inking 44 of 96 pixels): its colour stays
  // below full, with room to follow the image.
  double headroom = 0.96;
  // Price of two 4-neighbour cells with different glyphs, in the units of
  // the objective (a sum of logarithms): enough that glyphs do not follow
  // pixel noise where nothing else tells them apart.
  double beta = 1e-6;
  // Up close the eye compares shapes: multi-scale SSIM's contrast-structure
  // at its scales 2 to 5 (means of 2 x 2 up to 16 x 16 pixels), with its
  // weights, and at the coarsest its luminance too, as multi-scale SSIM
  // takes it. Scale 3 takes its luminance as well: it holds dim areas (a
  // faint sky, a dark background) at their tone where contrast-structure
  // alone would leave them blank; on the training photos that changed
  // neither font's front. Scale 1 weighs little and sees single pixels,
  // which no glyph set can match.
  std::vector<StructureScale> scales = {{2, 0.2856, false}, {4, 0.3001, true}, {8, 0.2363, false}, {16, 0.1333, true}};
  // Multi-scale SSIM's window: a Gaussian of sigma 1.5 cut at 3.5 sigma,
  // the border it cannot cover left out.
  double windowSigma = 1.5;
  std::int32_t windowRadius = 5;
  // lambda: the weight of the logarithm of the tone term (what is seen from
  // afar) against the logarithms of contrast-structure, for a font whose
  // glyphs ink `inkReference` of their cells on average, scaled by
  // (inkReference / mean ink coverage) to the power `inkExponent`. A thin
  // font's sparse strokes show little tone up close, so the tone term must
  // weigh more. Chosen on the training photos (bench/quality/README.md)
  // a tenth apart: the largest multi-scale SSIM whose SSIM from afar is at
  // least 0.005 above the earlier method's there (which was 0.848 for f001
  // and 0.581 for an 8 x 16 console font; the margin because other photos
  // lose more of it), which was 0.6 for f001 (coverage 0.27) and 0.8 for
  // the console font (coverage 0.13): the exponent 0.41 gives 0.80 for it.
  double toneWeight = 0.6;
  double inkReference = 0.27;
  double inkExponent = 0.41;
  // Brightness steps of a cell's colour along its hue (the cell's mean
  // colour in linear light): the brightest channel's bytes a step apart
  // differ by 8 of 255, finer than a glyph's strokes let the eye tell apart.
  std::int32_t levels = 32;
  // After the first sweep a cell chooses among the glyphs it scored best
  // on: the others were far behind and stay so.
  std::int32_t narrowTo = 16;
  // The structure term's energy of a glyph is estimated for the ranking;
  // the best two by the estimate are costed exactly (and the present
  // glyph), which finds nearly every exact best at a fraction of the cost:
  // on the training and bench photos the best four moved neither measure
  // by 0.001, for a tenth more time.
  std::int32_t checked = 2;
  // Bands of rows at least this tall (in picture pixels) are swept side by
  // side; a finer scale whose change reaches less than half of it is
  // changed at once, the coarser ones take the changes of the bands swept
  // beside a band when the half-sweep ends. 48 px keeps the tone and the
  // finest scale in place: on the training and bench photos it moved
  // neither measure by 0.001 against bands as tall as the coarsest reach
  // (180 px for an 8 x 12 font), and lets about 4 times as many rows run
  // at once.
  std::int32_t bandHeight = 48;
  // The sweeps' gains fall fast. On the training photos a third sweep
  // moved each measure by less than 0.006 (for one font up close, for the
  // other from afar) at a third more time, and a fourth changed neither by
  // more than 0.001; lambda was chosen with two.
  std::int32_t maxSweeps = 2;
};

// The fit of one image: each cell's glyph and brightness step, and the
// objective it lowers: lambda log(tone) - the sum over the scales of weight
// x log(mean contrast-structure). The tone term is the sum over pixels and
// channels of (Render - T) blurred by the eye's blur, squared (T the image
// in linear light, highlights squeezed), its field Q = A (Render - T) (A the
// blur applied twice) kept up to date as cells change, each change adding
// its glyph's stencil A M_g times the colour. At the start of each sweep
// both logarithms are linearised at the drawing (Freeze): the tone term is
// divided by its value then, and contrast-structure becomes the frozen
// quadratic of StructureTerm, so the sweep lowers a weighted sum of squares.
class DistanceFit {
 public:
  // Resamples the image to the grid's pixels, makes the target T and starts
  // every cell at the least-squares glyph on T, at the step nearest the
  // cell's mean, then freezes the objective there, on up to `threads`
  // threads (the same for any number). `codes` non-empty.
  DistanceFit(const RgbaImage& image, const GlyphInk& ink, GridSize grid, const std::vector<std::uint8_t>& codes,
              const DistanceParameters& parameters = {}, std::int32_t threads = 1);

  // Linearises the objective at the cells' present state, on up to
  // `threads` threads.
  void Freeze(std::int32_t threads = 1);
  // Visits every cell and gives it the glyph and step that lower the frozen
  // objective most, the others held, on up to `threads` threads (the
  // picture is the same for any number). Returns how many cells changed
  // glyph or step.
  std::int32_t Sweep(std::int32_t threads = 1);

  // The frozen objective, from the cells' state alone: the tone term (with
  // what the blur spills past the picture's edge) over its value at Freeze,
  // times lambda, plus StructureTerm's E, plus beta per pair of
  // 4-neighbour cells whose glyphs differ.
  double Objective() const;

  // Q as kept up to date, and Q computed afresh from the cells' state: one
  // value a picture pixel, rows top-down.
  const UnsetVector<RgbLanes>& Field() const { return field_; }
  UnsetVector<RgbLanes> FieldFromScratch(std::int32_t threads = 1) const;
  // The same for the contrast-structure term.
  const StructureTerm& Structure() const { return structure_; }
  // The drawing's luma up close, sRGB byte values.
  std::vector<float> Luma() const;

  // The cells as a picture: colour bytes in sRGB, 0 for blank cells.
  PictureContent Picture() const;

 private:
  using Rgb = RgbLanes;

  std::size_t PlaneSize() const { return static_cast<std::size_t>(width_) * height_; }
  // each(cell, left, ink) for every cell of picture row y: its first pixel
  // on the row and its glyph's mask there.
  template <typename Each>
  void ForCellsOfRow(std::int32_t y, const Each& each) const;
  // The drawing's luma into `luma` (a picture's plane), on up to `threads` threads.
  void DrawLuma(float* luma, std::int32_t threads) const;
  // T at a pixel.
  Rgb Target(std::size_t pixel) const {
    const std::uint8_t* p = source_.data() + 3 * pixel;
    return Rgb{linear_[p[0]], linear_[p[1]], linear_[p[2]], 0} * squeeze_[std::max({p[0], p[1], p[2]})];
  }
  // A cell's colour at a step: sRGB bytes, linear light and luma.
  struct Step {
    std::uint8_t bytes[3];
    Rgb linear;
    float luma;
  };
  Step StepOf(std::size_t cell, std::int32_t level) const;
  // The tone term's sum of squares, on up to `threads` threads (the same
  // for any number).
  double ToneObjective(std::int32_t threads = 1) const;
  // Row y of Render - T, made in `row` (width values), which it returns.
  const Rgb* ErrorRow(std::int32_t y, Rgb* row) const;
  // Replaces the cell's drawing in the field: its old glyph and colour out,
  // the new ones in, over the cell grown by the stencil's reach.
  void Redraw(std::int32_t column, std::int32_t row, std::size_t oldGlyph, Rgb oldColour, std::size_t newGlyph,
              Rgb newColour);
  // What visiting a cell works in: one per thread.
  struct CellScratch {
    std::vector<Step> steps;
    std::vector<float> squares;   // |linear colour|^2 per step
    // Per four steps: their red, green, blue, |colour|^2, luma and luma^2.
    std::vector<Rgb> quads;
    std::vector<float> energies;  // estimated per candidate
    std::vector<double> scores;
    std::vector<std::uint16_t> order;
    std::vector<Rgb> toneField;         // q on the cell
    std::vector<float> structureField;  // the structure field on the cell
    StructureTerm::Scratch structure;
  };
  CellScratch MakeScratch() const;
  // Gives the cell its best glyph and step, the structure term's changes
  // it keeps aside in `pending`; true when it changed.
  bool Visit(std::int32_t column, std::int32_t row, CellScratch& scratch, StructureTerm::Pending* pending);
  std::int32_t CellNeighbourCodes(std::int32_t column, std::int32_t row, std::uint8_t codes[4]) const;

  DistanceParameters parameters_;
  GridSize grid_;
  std::int32_t glyphWidth_;
  std::int32_t glyphHeight_;
  std::int32_t width_;   // picture pixels
  std::int32_t height_;
  std::vector<InkCandidate> candidates_;
  std::vector<float> blur_;        // the eye's blur, one axis
  std::vector<float> twiceBlur_;   // the blur correlated with itself: A, one axis
  std::int32_t stencilReach_;      // A's radius
  std::int32_t stencilWidth_;      // glyph size grown by the reach on each side
  std::int32_t stencilHeight_;
  std::vector<std::vector<float>> stencils_;  // per candidate
  std::vector<std::vector<float>> masks_;     // per candidate, glyph width x height, 1 for ink
  std::vector<double> stencilInk_;            // a_g: each stencil summed over its glyph's ink
  UnsetVector<std::uint8_t> source_;          // the image at the picture's pixels, sRGB
  std::array<float, 256> linear_;             // linear light of each sRGB byte
  std::array<float, 256> squeeze_;            // T / linear light, by the brightest channel's byte
  StructureTerm structure_;
  double toneWeight_ = 1;                     // lambda for this font
  double toneScale_ = 1;                      // lambda / the tone term at Freeze
  UnsetVector<Rgb> field_;                    // Q
  std::vector<std::size_t> cellGlyph_;        // candidate index per cell
  std::vector<std::int32_t> cellLevel_;       // brightness step per cell
  std::vector<Rgb> cellColour_;               // its linear colour
  std::vector<float> cellLuma_;               // its luma
  std::vector<std::array<float, 3>> cellHue_;  // linear, the brightest channel 1
  std::vector<float> drawingLuma_;            // the drawing's luma at the last freeze
  std::vector<std::uint16_t> shortlist_;      // per cell, narrowTo candidates after the first sweep
  bool narrowed_ = false;
};

// The fit, frozen and swept until no cell changes (at most
// parameters.maxSweeps times) on up to `threads` threads, as a picture.
PictureContent ConvertByDistance(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                                 const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters = {},
                                 std::int32_t threads = 1);

}  // namespace charveil

// The distance conversion: the picture whose drawing is closest to the image
// in linear light both as the eye sees a screen from a few steps back (a wide
// blur: tones) and up close (a narrow one: edges, strokes, small features),
// with a small price on neighbouring cells that show different glyphs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "art/picture_content.h"
#include "convert/converter.h"
#include "convert/glyph_ink.h"
#include "convert/rgb_lanes.h"
#include "imaging/rgba_image.h"

namespace charveil {

// The method's constants, with why each has its value.
struct DistanceParameters {
  // The eye's blur from a few steps back, in screen pixels: enough to merge
  // the strokes of a glyph into a tone, little enough that where the ink
  // sits in an 8 x 12 cell still shows (edges, the half of a cell lit).
  double sigma = 1.5;
  // 3.3 sigma: the weights left out beyond it sum to less than 0.2 %.
  std::int32_t radius = 5;
  // Linear light up to 0.20 (sRGB 124) is kept as it is. Brighter tones are
  // squeezed toward what the densest glyph can show, so bright areas keep
  // their gradations instead of all clipping to that glyph in full colour.
  double knee = 0.20;
  // The squeezed highlights approach 96 % of the densest glyph's ink
  // coverage (0.44 for a glyph inking 44 of 96 pixels): its colour stays
  // below full, with room to follow the image.
  double headroom = 0.96;
  // Price of two 4-neighbour cells with different glyphs, in the units of
  // the squared errors: about a cell of 8 x 12 pixels whose blurred tone is
  // off by 0.6 % of full light in every channel. Enough that glyphs do not
  // follow pixel noise where nothing else tells them apart; at 0.1 it held
  // whole areas to one glyph (a field of 'Z', 0.2-0.7 bits of glyph
  // entropy) that the structure term would rather vary.
  double beta = 0.01;
  // The eye up close, in screen pixels: the blur of the structure term. Much
  // under 0.5 it would score every pixel on its own; at 0.6 strokes a pixel
  // apart merge a little, so a glyph that spreads its ink evenly draws a
  // flat area better than rows of one that stripe it, while an edge or a
  // stroke still asks for ink where the image has it. Wider (0.7, 1.0) keeps
  // the tones from afar a little better and the shapes less well.
  double structureSigma = 0.6;
  // 3.3 sigma: the weights left out beyond it sum to under 0.1 %.
  std::int32_t structureRadius = 2;
  // Weight of the structure term against the tone term (for a font whose
  // glyphs ink `inkReference` of their cells on average), tuned with both
  // fonts on photos outside the quality benchmark's set
  // (bench/quality/README.md): the highest multi-scale SSIM there with SSIM
  // from afar at least 0.82. From 0 to 0.6 multi-scale SSIM climbs from the
  // per-pixel method's to a third above it while SSIM from afar falls from
  // 0.88 to 0.77.
  double structureWeight = 0.25;
  // The weight is scaled by (mean ink coverage / inkReference) to this
  // power, at most 1. A thin font can match a flat area up close only with its densest
  // glyph, and its sparse strokes make that term's error large everywhere:
  // at the full weight an 8 x 16 font with half the ink drew most cells
  // with '@' (1 bit of glyph entropy) and lost the tones from afar. At the
  // fourth power it kept both and scored best on multi-scale SSIM too.
  double inkExponent = 4;
  // f001's printable glyphs' mean coverage (26 of 96 pixels).
  double inkReference = 0.27;
  // Each sweep moves fewer cells; after four, few remain.
  std::int32_t maxSweeps = 4;
};

// The fit of one image: the cells' glyphs and linear colours and the field
// Q = A (Render - T) + w B (Render - S) that scores a cell's options in
// O(ink), A being the eye's blur applied twice (the blur's transpose is
// itself), B the structure blur applied twice, w the structure weight, T the
// tone target (highlights squeezed) and S the image itself: up close the
// drawing is held to the image's own edges and strokes, which the squeeze
// would flatten. Kept up to date as cells change, each change adding its
// glyph's stencil K M_g (K = A + w B) times the colour over the cell grown
// by the stencil's radius.
class DistanceFit {
 public:
  // Resamples the image to the grid's pixels, makes the target T and starts
  // every cell at the least-squares glyph on T, coloured so the cell's mean
  // matches T's. `codes` non-empty.
  DistanceFit(const RgbaImage& image, const GlyphInk& ink, GridSize grid, const std::vector<std::uint8_t>& codes,
              const DistanceParameters& parameters = {});

  // Visits every cell in raster order and gives it the glyph and colour of
  // least objective, the others held. Returns how many changed glyph.
  std::int32_t Sweep();

  // The objective, from the cells' state alone: the sum over pixels and
  // channels of (Render - T) blurred by the eye's blur, squared, plus the
  // structure weight times (Render - S) under the structure blur, squared,
  // both including
  // what the blur spills past the picture's edge, plus beta per pair of
  // 4-neighbour cells whose glyphs differ.
  double Objective() const;

  // Q as kept up to date, and Q computed afresh from the cells' state: one
  // value a picture pixel, rows top-down.
  const std::vector<RgbLanes>& Field() const { return field_; }
  std::vector<RgbLanes> FieldFromScratch() const;

  // The cells as a picture: colour bytes in sRGB, 0 for blank cells.
  PictureContent Picture() const;

 private:
  using Rgb = RgbLanes;

  std::size_t PlaneSize() const { return static_cast<std::size_t>(width_) * height_; }
  // T at a pixel.
  Rgb Target(std::size_t pixel) const {
    const std::uint8_t* p = source_.data() + 3 * pixel;
    return Rgb{linear_[p[0]], linear_[p[1]], linear_[p[2]], 0} * squeeze_[std::max({p[0], p[1], p[2]})];
  }
  // S at a pixel: the image in linear light, highlights not squeezed.
  Rgb StructureTarget(std::size_t pixel) const {
    const std::uint8_t* p = source_.data() + 3 * pixel;
    return Rgb{linear_[p[0]], linear_[p[1]], linear_[p[2]], 0};
  }
  // Row y of Render - target, made in `row` (width values), which it returns.
  template <typename TargetAt>
  const Rgb* ErrorRow(std::int32_t y, TargetAt target, Rgb* row) const;
  // Replaces the cell's drawing in the field: its old glyph and colour out,
  // the new ones in, over the cell grown by the stencil's reach.
  void Redraw(std::int32_t column, std::int32_t row, std::size_t oldGlyph, Rgb oldColour, std::size_t newGlyph,
              Rgb newColour);
  // Marks the cells whose choice a change of this cell's drawing affects.
  void MarkStale(std::int32_t column, std::int32_t row);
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
  std::vector<float> structureBlur_;       // the structure blur, one axis
  std::vector<float> twiceStructureBlur_;  // B, one axis
  float structureWeight_;          // w: the parameter scaled by the font's ink coverage
  std::int32_t stencilReach_;      // the larger of A's and B's radius
  std::int32_t stencilWidth_;      // glyph size grown by the reach on each side
  std::int32_t stencilHeight_;
  std::vector<std::vector<float>> stencils_;  // per candidate
  std::vector<std::uint8_t> inkMasks_;        // per candidate, glyph width x height, 1 for ink
  std::vector<double> stencilInk_;            // a_g: each stencil summed over its glyph's ink
  std::vector<double> stencilInkInverse_;     // 1 / a_g, 0 for the blank
  std::vector<std::uint8_t> source_;          // the image at the picture's pixels, sRGB
  std::array<float, 256> linear_;             // linear light of each sRGB byte
  std::array<float, 256> squeeze_;            // T / linear light, by the brightest channel's byte
  std::vector<Rgb> field_;                    // Q
  std::vector<Rgb> cellField_;                // q on one cell
  std::vector<std::size_t> cellGlyph_;        // candidate index per cell
  std::vector<Rgb> cellColour_;               // linear, per cell
  std::vector<std::uint8_t> cellStale_;       // 1 where a sweep must look again
};

// The fit, swept until no glyph changes (at most parameters.maxSweeps
// times), as a picture.
PictureContent ConvertByDistance(const RgbaImage& image, const GlyphInk& ink, GridSize grid,
                                 const std::vector<std::uint8_t>& codes, const DistanceParameters& parameters = {});

}  // namespace charveil

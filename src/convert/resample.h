// Area-averaging resize of an RGBA image to an opaque RGB image, as the
// converter and the quality benchmark see a picture's source; fed whole or
// one source row at a time, so that a large photo need never be held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/thread_runs.h"
#include "convert/unset_vector.h"
#include "imaging/pixel_rect.h"
#include "imaging/rgba_image.h"

namespace charveil {

// Resizes the `part` of a source image to width x height (all sides >= 1, part inside the source): each output pixel
// is the mean of the area of the part it covers, with transparent parts taken
// as black (the screen under a picture is black). The source's rows come
// top-down, every one of them (those outside the part are passed over); the
// result is the same whether the rows come from a whole image or a stream.
class RowResampler {
 public:
  RowResampler(const PixelRect& part, std::int32_t width, std::int32_t height);
  // Makes only the output rows [firstRow, endRow) (0 <= firstRow < endRow
  // <= height), each the same as among all rows, into `into` (3 x width
  // bytes a row, from row firstRow) when given, else into Rgb(). The source
  // rows still come top-down, but from FirstSourceRow() on.
  RowResampler(const PixelRect& part, std::int32_t width, std::int32_t height, std::int32_t firstRow,
               std::int32_t endRow, std::uint8_t* into = nullptr);

  // The source row the rows start from: 0 from the first output row on,
  // else the first source row the output rows take.
  std::int32_t FirstSourceRow() const { return firstSource_; }

  // The next source row, from its first pixel, at least part.x +
  // part.width pixels: R, G, B and, withAlpha, A, each pixel `pixelBytes`
  // after the one before it (negative for a row read backwards, as a turned
  // photo is). Without alpha the pixels count as opaque.
  void AddRow(const std::uint8_t* first, std::ptrdiff_t pixelBytes = 4, bool withAlpha = true);
  // Whether every output row is made (every row of the part has come).
  bool Done() const { return nextOutput_ == endRow_; }
  // The result: 3 bytes R, G, B per pixel, rows top-down. Only when Done(),
  // and only when made without `into`.
  std::vector<std::uint8_t>& Rgb() { return result_; }

 private:
  struct Tap {
    std::int32_t source;
    float weight;
  };
  // For each of `to` output positions, the source positions of `from` it
  // covers and their weights (summing to 1), flattened; starts[i] indexes
  // the first tap of output i.
  static void BuildTaps(std::int32_t from, std::int32_t to, std::vector<Tap>* taps, std::vector<std::size_t>* starts);
  // The horizontal pass over one source row into row_.
  template <bool kWithAlpha>
  void HorizontalPass(const std::uint8_t* first, std::ptrdiff_t pixelBytes);

  PixelRect part_;
  std::int32_t width_;
  std::vector<Tap> xTaps_;
  std::vector<Tap> yTaps_;
  std::vector<std::size_t> xStarts_;
  std::vector<std::size_t> yStarts_;
  std::vector<float> row_;  // the horizontal pass over the source row that came last
  // The sums of the output rows that a source row may share (two when
  // shrinking), output row o in slot o % slots_.
  std::vector<float> sums_;
  std::int32_t slots_ = 1;
  std::int32_t firstRow_;         // the output rows made: [firstRow_, endRow_)
  std::int32_t endRow_;
  std::int32_t firstSource_ = 0;
  std::int32_t nextSource_ = 0;  // rows of the whole source seen so far
  std::int32_t nextOutput_ = 0;  // the first output row not yet made
  std::vector<std::uint8_t> result_;
  std::uint8_t* out_ = nullptr;  // where output row firstRow_ goes, the others after it
};

// The whole image through RowResamplers: `image` scaled to width x height
// (both >= 1), runs of output rows on up to `threads` threads (the same for
// any number).
UnsetVector<std::uint8_t> ResampleRgb(const RgbaImage& image, std::int32_t width, std::int32_t height,
                                      std::int32_t threads = 1);

}  // namespace charveil

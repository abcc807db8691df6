// Photos decoded for conversion: opened by what the file holds, whatever its
// name, checked against the size limits before their pixels are decoded,
// decoded no larger than the conversion needs, turned upright, and shrunk
// to the conversion's size as they are decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/photo_decode_format.h"
#include "convert/resample.h"
#include "imaging/binary_file.h"
#include "imaging/pixel_rect.h"
#include "imaging/rgba_image.h"

namespace charveil::tools {

// Larger files are refused unread.
inline constexpr std::int64_t kPhotoMaxFileBytes = std::int64_t{256} << 20;
// The most pixels a decode may produce (after any reduced-size decoding):
// 48 M pixels are 192 MiB as RGBA, which keeps a conversion, the decoder's
// own copy included, well inside the 1 GiB a converter process is given.
inline constexpr std::int64_t kPhotoMaxPixels = std::int64_t{48} << 20;

// The part of the upright photo a conversion keeps and the size it is
// area-averaged to (as ResampleRgb does).
struct PhotoShrink {
  PixelRect part;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// From the size of the upright photo as decoded (after any reduced-size
// decoding), how it is to be shrunk: the part inside it and a size of at
// least 1 x 1. False with a reason refuses the photo.
using PhotoPlan = std::function<bool(std::int32_t width, std::int32_t height, PhotoShrink* shrink, std::string* error)>;

struct PhotoRequest {
  // The box the photo will be fitted into, keeping its shape, in pixels; the
  // decode may be smaller than the photo but still holds that fit, in either
  // orientation. 0 x 0: decode at full size.
  std::int32_t fitWidth = 0;
  std::int32_t fitHeight = 0;
  // Photos smaller than this on either side are refused (0: no minimum).
  std::int32_t minSide = 0;
  // When set, the photo comes out shrunk as it says, opaque (transparent
  // parts over black), the same as ResampleRgb of the whole photo's part;
  // the rows of a PNG go through the resampler as they are decoded, so the
  // photo is never held whole. Unset: the photo as decoded.
  PhotoPlan plan;
};

// Decodes the photo at `path` upright (its EXIF orientation applied). False,
// with a one-line reason in *error, for a file that is not a decodable photo
// (truncated, corrupt, an unknown format), one over the limits above, or one
// smaller than request.minSide.
bool DecodePhoto(const std::filesystem::path& path, const PhotoRequest& request, RgbaImage* image, std::string* error);

// Where a decoder puts the upright photo, row by row: whole into the image,
// or through the request's plan into a RowResampler.
class PhotoRows {
 public:
  PhotoRows(const PhotoRequest& request, RgbaImage* image) : plan_(request.plan), image_(image) {}
  // The photo is width x height: asks the plan what to keep. False with a
  // reason when the plan refuses it or its part lies outside.
  bool Begin(std::int32_t width, std::int32_t height, bool hasAlpha, std::string* error);
  // The next row top-down, width pixels laid out as RowResampler::AddRow
  // takes them.
  void AddRow(const std::uint8_t* first, std::ptrdiff_t pixelBytes = 4, bool withAlpha = true);
  // After the last row: the image as planned.
  void Finish();

 private:
  PhotoPlan plan_;
  RgbaImage* image_;
  std::int32_t nextRow_ = 0;
  std::optional<RowResampler> resampler_;
};

// The whole `image` through PhotoRows: shrunk as request.plan says (when
// set). False with the plan's reason.
bool ShrinkAsPlanned(const PhotoRequest& request, RgbaImage* image, std::string* error);

// The decoder of the system (GdkPixbuf, WIC) for what is not a PNG: the
// file opened by OpenPhotoFile, `size` bytes, past the checks of
// CheckPhotoStart, whose bytes it read are `start`.
bool DecodeWithSystem(const std::filesystem::path& path, std::FILE* file, std::int64_t size,
                      const std::vector<std::uint8_t>& start, const PhotoFormat& format, const PhotoRequest& request,
                      RgbaImage* image, std::string* error);

// Opens the photo for reading after the checks every decoder makes on the
// file itself: a regular file, not empty, not over kPhotoMaxFileBytes. Null
// with a reason when one fails.
OwnedFile OpenPhotoFile(const std::filesystem::path& path, std::string* error);

// Reads `count` more bytes of `file` onto the end of `bytes`; false when the
// file cannot be read or ends before them (a file is never read past the
// size it had when opened: one on a network share may go on for ever).
bool ReadMoreOfPhoto(std::FILE* file, std::size_t count, std::vector<std::uint8_t>* bytes);

// The checks before any decoder sees the file, of `size` bytes and opened by
// OpenPhotoFile: its format from its first bytes (a known photo format, not
// a drawing or an icon), and for a WebP or HEIF, whose decoders tell the
// size only after decoding, the size in its header against the limits. The
// bytes read, into *start (the first kPhotoSniffBytes, or the whole file for
// a HEIF, whose size may lie anywhere in it). Null with a reason when one
// fails.
const PhotoFormat* CheckPhotoStart(std::FILE* file, std::int64_t size, const PhotoRequest& request,
                                   std::vector<std::uint8_t>* start, std::string* error);

// The smallest factor the photo of width x height may be scaled by and still
// hold request's fit in either orientation; 1 when the fit is 0 x 0 or the
// photo is no larger than the box.
double PhotoScaleNeeded(std::int32_t width, std::int32_t height, const PhotoRequest& request);

// The size the photo is needed at: width x height scaled by
// PhotoScaleNeeded, rounded up.
void PhotoNeededSize(std::int32_t width, std::int32_t height, const PhotoRequest& request, std::int32_t* neededWidth,
                     std::int32_t* neededHeight);

// The size a JPEG of width x height is decoded at: the smallest of the DCT's
// reduced sizes (1/8, 1/4, 1/2, which cost a fraction of a full decode) that
// still holds PhotoNeededSize, else the full size.
void JpegReducedSize(std::int32_t width, std::int32_t height, const PhotoRequest& request, std::int32_t* decodedWidth,
                     std::int32_t* decodedHeight);

// Where a photo of storedWidth x storedHeight stored with EXIF orientation
// 2..8 keeps the pixel (x, y) of the upright photo (other values: where it
// is). Orientations 5..8 swap the sides.
void StoredPixel(int orientation, std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t x, std::int32_t y,
                 std::int32_t* storedX, std::int32_t* storedY);

// Turns the pixels of a photo stored with EXIF orientation 2..8 upright
// (other values leave it as it is), for decoders whose own turning fails.
void TurnUpright(int orientation, RgbaImage* image);

// The checks every decoder makes on the photo's size (from its header where
// the decoder allows): request.minSide on the stored size, and the pixel
// limit on the size the decode will produce. False with a reason.
bool CheckPhotoSize(std::int32_t width, std::int32_t height, std::int64_t decodedPixels, const PhotoRequest& request,
                    std::string* error);

}  // namespace charveil::tools

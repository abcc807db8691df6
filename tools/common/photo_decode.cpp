// What every photo decoder shares: the reduced size a conversion needs, the
// size checks and the rows' way to the image; and the PNG decoder, which
// streams its rows.
#include "common/photo_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/png_rows.h"

namespace charveil::tools {

namespace {

// A PNG's row is held a few times over while it is decoded (16-bit samples
// first), so its width is capped, as JPEG's own format caps it.
constexpr std::int32_t kPngMaxWidth = 65535;

// ReadPngRows drives the decode through two callbacks that share state by reference: check sees
// the header, records its alpha flag and starts rows, and sink feeds rows each decoded row. The
// sink therefore relies on check having run first. A refusal by the size checks or by the plan
// reaches the caller through the same error string.
bool DecodePng(std::FILE* file, std::int64_t size, const PhotoRequest& request, RgbaImage* image,
               std::string* error) {
  std::rewind(file);  // past the bytes CheckPhotoStart read
  PhotoRows rows(request, image);
  bool alpha = false;  // RGBA rows, else RGB
  const PngHeaderCheck check = [&](const PngHeader& header, std::string* refusal) {
    alpha = header.hasAlpha;
    // The full pixel count is passed even when a plan will shrink the photo, so streaming does not
    // raise the limit for a PNG. The multiplication is done in 64 bits because two 32-bit sides
    // can overflow 32.
    if (!CheckPhotoSize(header.width, header.height, std::int64_t{header.width} * header.height, request, refusal)) {
      return false;
    }
    // The pixel limit alone would let through a very wide, low image: 100000 x 500 is 50,000,000
    // pixels, under the limit of 50,331,648, yet its rows are too long.
    if (header.width > kPngMaxWidth) {
      *refusal = "over the size limit (" + std::to_string(header.width) + " x " + std::to_string(header.height) +
                 " pixels; at most " + std::to_string(kPngMaxWidth) + " pixels wide)";
      return false;
    }
    // Begin comes last because it may allocate the whole image, which must not happen for a size
    // that is refused.
    return rows.Begin(header.width, header.height, header.hasAlpha, refusal);
  };
  const PngRowSink sink = [&](const std::uint8_t* row) { rows.AddRow(row, alpha ? 4 : 3, alpha); };
  if (!ReadPngRows(file, size, check, sink, error)) return false;
  rows.Finish();
  return true;
}

}  // namespace

// The file stays open from the first check to the last row, so the checks and the decoder see the
// same open file. The format found in the bytes picks the decoder, and the bytes already read are
// handed on to the system one.
bool DecodePhoto(const std::filesystem::path& path, const PhotoRequest& request, RgbaImage* image, std::string* error) {
  const OwnedFile file = OpenPhotoFile(path, error);
  if (file == nullptr) return false;
  const std::int64_t size = FileSize(file.get());
  std::vector<std::uint8_t> start;
  const PhotoFormat* format = CheckPhotoStart(file.get(), size, request, &start, error);
  if (format == nullptr) return false;
  if (format->name == "png") return DecodePng(file.get(), size, request, image, error);
  return DecodeWithSystem(path, file.get(), size, start, *format, request, image, error);
}

// Without a plan the image is allocated here and AddRow writes straight into it. With one, only
// the sides are set here, and the pixels stay in the resampler until Finish stores them.
bool PhotoRows::Begin(std::int32_t width, std::int32_t height, bool hasAlpha, std::string* error) {
  nextRow_ = 0;
  if (!plan_) {
    image_->width = width;
    image_->height = height;
    image_->hasAlpha = hasAlpha;
    image_->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    return true;
  }
  PhotoShrink shrink;
  if (!plan_(width, height, &shrink, error)) return false;
  const PixelRect& part = shrink.part;
  // The sides are compared by subtraction, since part.x + part.width could overflow. With x = 10
  // in a photo 100 wide, a part up to 90 wide passes. The checks for negative x and y come first
  // and keep the differences in range.
  if (part.x < 0 || part.y < 0 || part.width < 1 || part.height < 1 || part.width > width - part.x ||
      part.height > height - part.y || shrink.width < 1 || shrink.height < 1) {
    *error = "the part to convert lies outside the image";
    return false;
  }
  resampler_.emplace(part, shrink.width, shrink.height);
  image_->width = shrink.width;
  image_->height = shrink.height;
  image_->hasAlpha = false;
  return true;
}

void PhotoRows::AddRow(const std::uint8_t* first, std::ptrdiff_t pixelBytes, bool withAlpha) {
  // The presence of the resampler is what tells the two modes apart. In the unplanned mode rows
  // past the image's height are dropped, so a surplus row cannot write beyond the buffer.
  if (resampler_) {
    resampler_->AddRow(first, pixelBytes, withAlpha);
  } else if (nextRow_ < image_->height) {
    std::uint8_t* out = image_->rgba.data() + static_cast<std::size_t>(nextRow_) * image_->width * 4;
    for (std::int32_t x = 0; x < image_->width; ++x, first += pixelBytes, out += 4) {
      std::memcpy(out, first, 3);
      // The fourth byte is read only when there is alpha: in RGB rows it belongs to the next
      // pixel, and after the last pixel it lies outside the row.
      out[3] = withAlpha ? first[3] : 255;
    }
  }
  ++nextRow_;
}

// Widens the resampler's packed RGB to opaque RGBA, so 6 bytes become 8. Unplanned photos are
// already complete and are left alone.
void PhotoRows::Finish() {
  if (!resampler_) return;
  const std::vector<std::uint8_t>& rgb = resampler_->Rgb();
  image_->rgba.resize(rgb.size() / 3 * 4);
  for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
    std::memcpy(&image_->rgba[j], &rgb[i], 3);
    image_->rgba[j + 3] = 255;
  }
  // The reset must follow the loop, because rgb refers to memory the resampler owns.
  resampler_.reset();
}

bool ShrinkAsPlanned(const PhotoRequest& request, RgbaImage* image, std::string* error) {
  if (!request.plan) return true;
  // The pixels are moved out first because PhotoRows writes its result into the same image. After
  // a refusal by the plan the caller must not count on the old content of *image.
  const RgbaImage whole = std::move(*image);
  PhotoRows rows(request, image);
  if (!rows.Begin(whole.width, whole.height, whole.hasAlpha, error)) return false;
  for (std::int32_t y = 0; y < whole.height; ++y) rows.AddRow(whole.At(0, y));
  rows.Finish();
  return true;
}

OwnedFile OpenPhotoFile(const std::filesystem::path& path, std::string* error) {
  OwnedFile file = OpenForReading(path);
  if (file == nullptr) {
    *error = "cannot open the file";
    return nullptr;
  }
  const std::int64_t size = FileSize(file.get());
  if (size < 0) {
    *error = "cannot read the file";
    return nullptr;
  }
  if (size == 0) {
    *error = "the file is empty";
    return nullptr;
  }
  if (size > kPhotoMaxFileBytes) {
    *error = "over the size limit (a file of " + std::to_string(size >> 20) + " MiB; at most " +
             std::to_string(kPhotoMaxFileBytes >> 20) + " MiB)";
    return nullptr;
  }
  return file;
}

// The buffer is grown first so that fread can write in place, and cut back to its old length on a
// short read, so callers never see filler bytes. A count of 0 succeeds.
bool ReadMoreOfPhoto(std::FILE* file, std::size_t count, std::vector<std::uint8_t>* bytes) {
  const std::size_t had = bytes->size();
  bytes->resize(had + count);
  const bool read = std::fread(bytes->data() + had, 1, count, file) == count;
  if (!read) bytes->resize(had);
  return read;
}

// The returned format points into constant tables, so the caller neither frees it nor needs to
// keep start alive for it.
const PhotoFormat* CheckPhotoStart(std::FILE* file, std::int64_t size, const PhotoRequest& request,
                                   std::vector<std::uint8_t>* start, std::string* error) {
  constexpr const char* kCut = "cannot read the file (it ends before its size)";
  start->clear();
  if (!ReadMoreOfPhoto(file, static_cast<std::size_t>(std::min<std::int64_t>(size, kPhotoSniffBytes)), start)) {
    *error = kCut;
    return nullptr;
  }
  const PhotoFormat* format = SniffPhotoFormat(start->data(), start->size());
  if (format == nullptr) {
    *error = "not a decodable image (an unknown format)";
    return nullptr;
  }
  const std::string name(format->name);
  if (!format->photo) {
    *error = "not a photo (a " + name + " image)";
    return nullptr;
  }
  if (!SizeInOwnHeader(*format)) return format;
  // WebpSize looks at no more than the first 30 bytes, while the boxes of a HEIF or AVIF may lie
  // anywhere, so the rest of the file is read for those. If the first read already took the whole
  // file, the count is 0.
  if (name != "webp" && !ReadMoreOfPhoto(file, static_cast<std::size_t>(size) - start->size(), start)) {
    *error = kCut;
    return nullptr;
  }
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (!ReadHeaderSize(*format, start->data(), start->size(), &width, &height)) {
    *error = "not a decodable image (no size in its " + name + " header)";
    return nullptr;
  }
  // A HEIF side is an unsigned 32-bit number and could turn negative as int32. Clamped to
  // 2147483647 it stays positive, exceeds the pixel limit even with a other side of 1, and the
  // product still fits 64 bits.
  const auto side = [](std::int64_t length) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX));
  };
  if (!CheckPhotoSize(side(width), side(height), std::int64_t{side(width)} * side(height), request, error)) {
    return nullptr;
  }
  return format;
}

// For a 4000 x 3000 photo and a 600 x 800 box, the fit as stored is 0.15 and the fit turned is
// 0.2. The larger is returned, so the decode is big enough whichever way the photo turns out to
// lie. The cap at 1 means a photo is never enlarged.
double PhotoScaleNeeded(std::int32_t width, std::int32_t height, const PhotoRequest& request) {
  if (request.fitWidth <= 0 || request.fitHeight <= 0 || width <= 0 || height <= 0) return 1.0;
  const double boxWidth = request.fitWidth;
  const double boxHeight = request.fitHeight;
  // The orientation tag is read with the pixels, so the decode holds the
  // fit of the photo as stored and turned a quarter.
  const double asStored = std::min(boxWidth / width, boxHeight / height);
  const double turned = std::min(boxWidth / height, boxHeight / width);
  return std::min(1.0, std::max(asStored, turned));
}

void PhotoNeededSize(std::int32_t width, std::int32_t height, const PhotoRequest& request, std::int32_t* neededWidth,
                     std::int32_t* neededHeight) {
  // Rounding up keeps the decode from falling short of the fit: 4001 x 3000 in an 800 x 600 box
  // scales to about 800 x 599.85 and needs 800 x 600.
  const double scale = PhotoScaleNeeded(width, height, request);
  // The small margin keeps a product that is whole in exact arithmetic from rounding up.
  *neededWidth = std::max(1, static_cast<std::int32_t>(std::ceil(width * scale - 1e-6)));
  *neededHeight = std::max(1, static_cast<std::int32_t>(std::ceil(height * scale - 1e-6)));
}

void JpegReducedSize(std::int32_t width, std::int32_t height, const PhotoRequest& request, std::int32_t* decodedWidth,
                     std::int32_t* decodedHeight) {
  std::int32_t neededWidth = 0;
  std::int32_t neededHeight = 0;
  PhotoNeededSize(width, height, request, &neededWidth, &neededHeight);
  *decodedWidth = width;
  *decodedHeight = height;
  // The strongest reduction is tried first, so the first that fits is the smallest. For 4000 x
  // 3000 needed at 800 x 600, 1/8 gives 500 x 375, too small, and 1/4 gives 1000 x 750, which is
  // taken. Sides round up, so 4001 / 8 is 501.
  for (std::int32_t denominator = 8; denominator > 1; denominator /= 2) {
    const std::int32_t reducedWidth = (width + denominator - 1) / denominator;
    const std::int32_t reducedHeight = (height + denominator - 1) / denominator;
    if (reducedWidth >= neededWidth && reducedHeight >= neededHeight) {
      *decodedWidth = reducedWidth;
      *decodedHeight = reducedHeight;
      return;
    }
  }
}

// Maps backwards, from upright to stored. With orientation 6 and a stored 4 x 3 photo, the upright
// one is 3 x 4: its pixel (0, 0) comes from stored (0, 2) and its pixel (2, 0) from stored (0, 0).
void StoredPixel(int orientation, std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t x, std::int32_t y,
                 std::int32_t* storedX, std::int32_t* storedY) {
  *storedX = x;
  *storedY = y;
  switch (orientation) {
    case 2: *storedX = storedWidth - 1 - x; break;
    case 3: *storedX = storedWidth - 1 - x; *storedY = storedHeight - 1 - y; break;
    case 4: *storedY = storedHeight - 1 - y; break;
    case 5: *storedX = y; *storedY = x; break;
    case 6: *storedX = y; *storedY = storedHeight - 1 - x; break;
    case 7: *storedX = storedWidth - 1 - y; *storedY = storedHeight - 1 - x; break;
    case 8: *storedX = storedWidth - 1 - y; *storedY = x; break;
    default: break;
  }
}

void TurnUpright(int orientation, RgbaImage* image) {
  if (orientation < 2 || orientation > 8) return;
  const std::int32_t width = image->width;
  const std::int32_t height = image->height;
  const bool quarter = orientation >= 5;  // 5..8 swap the sides
  const std::int32_t uprightWidth = quarter ? height : width;
  const std::int32_t uprightHeight = quarter ? width : height;
  // A separate buffer is needed, as turning in place would overwrite pixels still to be read.
  // Swapping the sides keeps the pixel count, so the size is the same.
  std::vector<std::uint8_t> upright(image->rgba.size());
  for (std::int32_t y = 0; y < uprightHeight; ++y) {
    for (std::int32_t x = 0; x < uprightWidth; ++x) {
      std::int32_t storedX = 0;
      std::int32_t storedY = 0;
      StoredPixel(orientation, width, height, x, y, &storedX, &storedY);
      const std::uint8_t* from = image->At(storedX, storedY);
      std::copy(from, from + 4, &upright[(static_cast<std::size_t>(y) * uprightWidth + x) * 4]);
    }
  }
  // The sides change only after the copying, because At has to address the stored layout until
  // then.
  image->width = uprightWidth;
  image->height = uprightHeight;
  image->rgba = std::move(upright);
}

// The sides and the pixel count are separate so that a reduced decode is judged by what it
// produces: a 12000 x 9000 JPEG decoded at a quarter yields 3000 x 2250, or 6,750,000 pixels, and
// passes. Empty images are refused first, which matters when minSide is 0.
bool CheckPhotoSize(std::int32_t width, std::int32_t height, std::int64_t decodedPixels, const PhotoRequest& request,
                    std::string* error) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width < 1 || height < 1) {
    *error = "the image is empty (" + size + ")";
    return false;
  }
  if (width < request.minSide || height < request.minSide) {
    *error = "smaller than " + std::to_string(request.minSide) + " pixels on a side (" + size + ")";
    return false;
  }
  if (decodedPixels > kPhotoMaxPixels) {
    *error = "over the size limit (" + size + "; at most " + std::to_string(kPhotoMaxPixels >> 20) +
             " megapixels are decoded)";
    return false;
  }
  return true;
}

}  // namespace charveil::tools

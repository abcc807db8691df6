// OClip::Load: reads a clip file front to back and builds the clip's frames or sub-clips.
//
// The file is outside input: every count, size and index is checked before it
// is used, sizes are computed in 64 bits, and nothing is allocated for data
// the file does not actually hold.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "clip/cipher.h"
#include "clip/clip.h"
#include "clip/clip_format.h"
#include "clip/clip_limits.h"
#include "imaging/binary_file.h"

namespace charveil {

namespace {

constexpr std::size_t kHeaderBytes = 28;
constexpr std::size_t kImageRecordBytes = 12;
constexpr std::size_t kPlacementBytes = 28;

std::int32_t I32At(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadLittle32(p)); }

// The open clip file with the number of bytes not yet read, so that no size
// taken from the file is trusted beyond what the file really holds.
class ClipFile {
 public:
  explicit ClipFile(const std::filesystem::path& name) : file_(OpenForReading(name)) {
    if (file_ != nullptr) remaining_ = FileSize(file_.get());
  }

  // False when the file could not be opened or its size not be found.
  bool IsOpen() const { return file_ != nullptr && remaining_ >= 0; }
  std::int64_t remaining() const { return remaining_; }

  // One read of exactly `bytes` bytes; a short read, or a read of 0 bytes, fails.
  bool Read(void* out, std::size_t bytes) {
    if (bytes == 0) return false;
    const std::size_t got = std::fread(out, 1, bytes, file_.get());
    remaining_ -= static_cast<std::int64_t>(got);
    if (remaining_ < 0) remaining_ = 0;
    return got == bytes;
  }

 private:
  OwnedFile file_;
  std::int64_t remaining_ = -1;
};

// One image of the file. Until a frame takes the handle over, the table owns it.
struct ImageEntry {
  std::unique_ptr<OBitmap> owned;
  OBitmap* handle = nullptr;
  bool placed() const { return owned == nullptr; }
};

// Reads and builds one clip; the clip keeps whatever was added before a failure.
class ClipReader {
 public:
  ClipReader(OClip& clip, const std::filesystem::path& fileName) : clip_(clip), file_(fileName) {}

  bool Run() {
    if (!file_.IsOpen()) return false;
    std::uint8_t header[kHeaderBytes];
    if (!file_.Read(header, sizeof header)) return false;
    if (std::memcmp(header, kClipMagic, sizeof kClipMagic) != 0) return false;
    const std::int32_t imageCount = I32At(header + 12);
    const std::int32_t blockCount = I32At(header + 16);
    if (imageCount > kClipMaxImages) return false;
    if (imageCount > 0) images_.reserve(static_cast<std::size_t>(imageCount));
    for (std::int32_t i = 0; i < imageCount; ++i) {
      if (!ReadImage()) return false;
    }
    if (blockCount == 0) {
      for (ImageEntry& entry : images_) {
        entry.handle->SetColorKey(-1);
        clip_.AddFrame(std::move(entry.owned));
      }
      return true;
    }
    for (std::int32_t k = 0; k < blockCount; ++k) {
      if (!ReadBlock(blockCount > 1)) return false;
    }
    return true;
  }

 private:
  bool ReadImage() {
    std::uint8_t record[kImageRecordBytes];
    if (!file_.Read(record, sizeof record)) return false;
    const std::int32_t width = I32At(record);
    const std::int32_t height = I32At(record + 4);
    const std::int32_t type = I32At(record + 8);
    if (width < 0 || height < 0) return false;
    if (!WithinLimits(width, height)) return false;

    ImageEntry& entry = images_.emplace_back();
    if (ClipTypeIsJpeg(type)) {
      if (!ReadEncipheredImage(entry, width, height)) return false;
    } else if (!ReadRawImage(entry, width, height, ClipTypeHasPlane(type))) {
      return false;
    }
    if (ClipTypeHasPlane(type) && !ReadPlane(*entry.handle)) return false;
    return Account(*entry.handle);
  }

  // Checked on the record's size before its white surface is made; the
  // decoder holds a JPEG stream's own size to the same per-image limits.
  bool WithinLimits(std::int64_t width, std::int64_t height) const {
    return ClipImageWithinLimits(width, height) && budget_.Fits(width * height);
  }

  // Counts the image's surface, at the size it ended up with, towards the load's total.
  bool Account(const OBitmap& bitmap) { return budget_.Take(std::int64_t{bitmap.width()} * bitmap.height()); }

  static void Create(ImageEntry& entry, std::int32_t width, std::int32_t height) {
    entry.owned = std::make_unique<OBitmap>(width, height);
    entry.handle = entry.owned.get();
  }

  // The white surface is made only once the payload is known to be in the
  // file; a wrong key or a damaged payload leaves the image white.
  bool ReadEncipheredImage(ImageEntry& entry, std::int32_t width, std::int32_t height) {
    std::uint8_t lengths[8];
    if (!file_.Read(lengths, sizeof lengths)) return false;
    const std::int32_t plainLength = I32At(lengths);
    const std::int32_t cipherLength = I32At(lengths + 4);
    if (cipherLength <= 0 || cipherLength > file_.remaining()) return false;
    std::unique_ptr<std::uint8_t[]> payload(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(cipherLength)]);
    if (payload == nullptr || !file_.Read(payload.get(), static_cast<std::size_t>(cipherLength))) return false;
    Create(entry, width, height);

    // The deciphered text never exceeds the payload, so the area is pinned to
    // the int32 range the cipher works in.
    const std::int64_t capacity = std::min<std::int64_t>(std::int64_t{cipherLength} + 10, INT32_MAX);
    std::unique_ptr<std::uint8_t[]> plain(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
    if (plain == nullptr) return false;
    const std::int32_t result =
        DecipherPayload(payload.get(), cipherLength, plain.get(), static_cast<std::int32_t>(capacity), clip_.key);
    payload.reset();
    if (result != 0 && result == plainLength) entry.handle->DecodeJpeg(plain.get(), plainLength);
    return true;
  }

  bool ReadRawImage(ImageEntry& entry, std::int32_t width, std::int32_t height, bool withPlane) {
    const std::int64_t pixels = std::int64_t{width} * height;
    // Data the file cannot hold would end in a short read; refuse it before allocating.
    if (pixels * 3 + (withPlane ? pixels : 0) > file_.remaining()) return false;
    Create(entry, width, height);
    OBitmap& bitmap = *entry.handle;
    const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(bitmap.width());
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(bitmap.height());
    if (bytes == 0) return false;
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[bytes]);
    if (data == nullptr || !file_.Read(data.get(), bytes)) return false;
    std::uint8_t* const pixelsBase = bitmap.Pixels();
    for (std::int32_t r = 0; r < bitmap.height(); ++r) {
      std::memcpy(RowAddress(pixelsBase, bitmap.store->stride, bitmap.height(), r),
                  data.get() + rowBytes * static_cast<std::size_t>(r), rowBytes);
    }
    return true;
  }

  // The plane covers the surface as it now stands (for type 26, the decoded
  // size); its file rows run top-down and are put into the pixels' row order.
  bool ReadPlane(OBitmap& bitmap) {
    const std::int32_t width = bitmap.width();
    const std::int32_t height = bitmap.height();
    const std::int64_t bytes = std::int64_t{width} * height;
    if (bytes == 0 || bytes > file_.remaining()) return false;
    AlphaPlane* plane = bitmap.CreateAlphaPlane(static_cast<std::size_t>(bytes + width + 1));
    if (plane == nullptr) return false;
    std::memset(plane, 255, static_cast<std::size_t>(bytes + width + 1));
    if (!file_.Read(plane, static_cast<std::size_t>(bytes))) return false;
    if (RowsBottomUp) {
      for (std::int32_t l = 0; l < height / 2; ++l) {
        AlphaPlane* upper = plane + std::int64_t{l} * width;
        std::swap_ranges(upper, upper + width, plane + std::int64_t{height - 1 - l} * width);
      }
    }
    return true;
  }

  // The block's sub-clip is made after its placementCount is read, so a file
  // ending inside the count leaves only the sub-clips of earlier blocks.
  bool ReadBlock(bool asSubClip) {
    std::uint8_t count[4];
    if (!file_.Read(count, sizeof count)) return false;
    const std::int32_t placementCount = I32At(count);
    OClip* target = asSubClip ? clip_.AddSubClip() : &clip_;
    for (std::int32_t i = 0; i < placementCount; ++i) {
      std::uint8_t record[kPlacementBytes];
      if (!file_.Read(record, sizeof record)) return false;
      const std::int32_t imageIndex = I32At(record + 8);
      if (imageIndex < 0 || static_cast<std::size_t>(imageIndex) >= images_.size()) return false;
      ImageEntry& image = images_[static_cast<std::size_t>(imageIndex)];
      std::unique_ptr<OBitmap> frame =
          image.placed() ? std::make_unique<OBitmap>(image.handle) : std::move(image.owned);
      frame->offsetX = I32At(record);
      frame->offsetY = I32At(record + 4);
      const std::int32_t colorKey = I32At(record + 12);
      frame->SetColorKey(colorKey > 0xFFFFFF ? -1 : colorKey);
      target->AddFrame(std::move(frame));
      target->SetFrameAction(I32At(record + 16), I32At(record + 20), I32At(record + 24), i, -1);
    }
    return true;
  }

  OClip& clip_;
  ClipFile file_;
  std::vector<ImageEntry> images_;  // unplaced images go with the reader
  ClipPixelBudget budget_;
};

}  // namespace

bool OClip::Load(const std::filesystem::path& fileName) {
  Clear();
  Reset();
  return ClipReader(*this, fileName).Run();
}

}  // namespace charveil

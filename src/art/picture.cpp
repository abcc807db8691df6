// OImg: release of the cells, and LoadPicture, the picture file reader.
#include "art/picture.h"

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "imaging/binary_file.h"
#include "imaging/jpeg_source.h"

namespace charveil {

namespace {

// The colour plane's side of the decoding sequence: pixel after pixel,
// running across rows, into the cells' colour bytes.
struct PlaneTarget {
  ArtCell* cells;
  std::int64_t count;  // cells in the picture
  std::int32_t width;  // of the plane, set once it is accepted
};

bool AcceptPlane(void* context, std::int32_t width, std::int32_t height) {
  auto* target = static_cast<PlaneTarget*>(context);
  if (std::int64_t{width} * height != target->count) return false;
  target->width = width;
  return true;
}

void StoreColours(void* context, const std::uint8_t* rgb, std::int32_t y) {
  const auto* target = static_cast<PlaneTarget*>(context);
  ArtCell* cell = target->cells + std::int64_t{y} * target->width;
  for (std::int32_t x = 0; x < target->width; ++x, ++cell, rgb += 3) {
    cell->red = rgb[0];
    cell->green = rgb[1];
    cell->blue = rgb[2];
  }
}

// Drops the cells: an empty picture.
void Empty(OImg& picture) {
  delete[] picture.cells;
  picture.cells = nullptr;
  picture.width = 0;
  picture.height = 0;
  picture.kind = 0;
  // The record named cells of the old picture.
  picture.shownCount = 0;
  picture.drawnCount = 0;
}

// Everything after the open: header, cells, colour plane. Returns what is wrong with the file, or null.
// `name` begins the JPEG library's warnings about the colour plane.
const char* ReadPicture(OImg& picture, std::FILE* file, const char* name) {
  Empty(picture);

  std::uint8_t magic = 0;
  if (!ReadLittle(file, &magic)) return "empty file";
  if (magic != kPictureMagic) return "not a picture file";
  if (!ReadLittle(file, &picture.kind) || !ReadLittle(file, &picture.extraWord1) || !ReadLittle(file, &picture.extraWord2) ||
      !ReadLittle(file, &picture.width) || !ReadLittle(file, &picture.height)) {
    return "truncated picture";
  }
  // Sizes the reveal orders cannot hold leave an empty picture rather than
  // one whose size promises cells it does not have.
  if (picture.width < 1 || picture.width > OImg::kMaxSide || picture.height < 1 || picture.height > OImg::kMaxSide) {
    picture.width = 0;
    picture.height = 0;
    return "picture size out of range";
  }
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // Zeroed: hidden, black cells until the plane colours them.
  ArtCell* cells = new (std::nothrow) ArtCell[count]();
  const std::unique_ptr<std::uint8_t[]> codes(new (std::nothrow) std::uint8_t[count]);
  if (cells == nullptr || codes == nullptr) {
    delete[] cells;
    picture.width = 0;
    picture.height = 0;
    return "out of memory";
  }
  picture.cells = cells;
  if (std::fread(codes.get(), 1, count, file) != count) return "truncated picture";
  for (std::size_t i = 0; i < count; ++i) cells[i].glyph = codes[i];

  PlaneTarget target{cells, static_cast<std::int64_t>(count), 0};
  JpegInput input;
  input.file = file;
  input.name = name;
  if (!DecodeJpegSequence(input, JpegSink{AcceptPlane, StoreColours, &target})) return "damaged colour plane";
  return nullptr;
}

}  // namespace

OImg::~OImg() { delete[] cells; }

bool OImg::LoadPicture(const std::filesystem::path& path, std::string* problem) {
  const OwnedFile file = OpenForReading(path, problem);
  if (file == nullptr) return false;
  const std::string name = path.string();
  const char* wrong = ReadPicture(*this, file.get(), name.c_str());
  if (wrong != nullptr && problem != nullptr) *problem = wrong;
  return wrong == nullptr;
}

bool OImg::SetContent(const PictureContent& content) {
  Empty(*this);
  if (content.width < 1 || content.width > kMaxSide || content.height < 1 || content.height > kMaxSide) return false;
  const std::size_t count = static_cast<std::size_t>(content.width) * static_cast<std::size_t>(content.height);
  if (content.glyphs.size() != count || content.colors.size() != count * 3) return false;
  cells = new (std::nothrow) ArtCell[count]();
  if (cells == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i) {
    cells[i].glyph = content.glyphs[i];
    cells[i].red = content.colors[3 * i];
    cells[i].green = content.colors[3 * i + 1];
    cells[i].blue = content.colors[3 * i + 2];
  }
  kind = content.kind;
  extraWord1 = content.extraWord1;
  extraWord2 = content.extraWord2;
  width = static_cast<std::int16_t>(content.width);
  height = static_cast<std::int16_t>(content.height);
  return true;
}

void OImg::TakeContent(OImg& other) {
  Empty(*this);
  cells = std::exchange(other.cells, nullptr);
  kind = other.kind;
  extraWord1 = other.extraWord1;
  extraWord2 = other.extraWord2;
  width = other.width;
  height = other.height;
  Empty(other);
}

}  // namespace charveil

// OFnt: loading a font file and painting glyph cells.
#include "art/font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "imaging/binary_file.h"

namespace charveil {

namespace {

constexpr std::int32_t kMaxStripSide = 16 * kFontMaxGlyphSide;

std::uint64_t Load64(const std::uint8_t* from) {
  std::uint64_t value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

void Store64(std::uint8_t* to, std::uint64_t value) { std::memcpy(to, &value, sizeof value); }

}  // namespace

OFnt::OFnt() : strip(new OBitmap) {}

OFnt::~OFnt() { delete strip; }

bool OFnt::LoadFont(const std::filesystem::path& path) {
  const OwnedFile file = OpenForReading(path);
  if (!file) return false;
  std::uint8_t magic = 0;
  if (!ReadLittle(file.get(), &magic) || magic != kFontMagic) return false;
  if (!ReadLittle(file.get(), &headerByte) || !ReadLittle(file.get(), &glyphWidth) ||
      !ReadLittle(file.get(), &glyphHeight)) {
    return false;
  }
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (!ReadLittle(file.get(), &width) || !ReadLittle(file.get(), &height)) return false;
  // The block is laid into memory as whole strides, so rows must not be padded.
  if (width <= 0 || height <= 0 || width > kMaxStripSide || height > kMaxStripSide || (3 * width) % 4 != 0) {
    return false;
  }
  if (!strip->Allocate(width, height, 0)) {
    BuildInk();
    return false;
  }
  const std::size_t blockBytes = std::size_t{3} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool complete = std::fread(strip->store->pixels, 1, blockBytes, file.get()) == blockBytes;
  // Even a short block leaves a usable (partly black) strip to draw from.
  const bool inked = BuildInk();
  return complete && inked;
}

bool OFnt::BuildInk() {
  ink_.reset();
  inkWidth_ = 0;
  inkHeight_ = 0;
  const PixelStore& pixels = *strip->store;
  if (pixels.pixels == nullptr || pixels.width <= 0 || pixels.height <= 0) return false;
  const std::int32_t rowBytes = 3 * pixels.width;
  ink_.reset(new (std::nothrow)
                 std::uint8_t[static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(pixels.height)]);
  if (!ink_) return false;
  for (std::int32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* from = strip->Row(y);
    std::uint8_t* to = RowAddress(ink_.get(), rowBytes, pixels.height, y);
    for (std::int32_t i = 0; i < rowBytes; i += 3) {
      const std::uint8_t mask = from[i] != 0 ? 0xFF : 0x00;
      to[i] = mask;
      to[i + 1] = mask;
      to[i + 2] = mask;
    }
  }
  inkWidth_ = pixels.width;
  inkHeight_ = pixels.height;
  return true;
}

void OFnt::DrawGlyph(OBitmap& target, std::int32_t x, std::int32_t y, std::uint8_t code, std::uint8_t red,
                     std::uint8_t green, std::uint8_t blue) const {
  const PixelStore& out = *target.store;
  if (out.pixels == nullptr || strip->store->pixels == nullptr || !ink_) return;

  // Clip once: cell column i and row k are drawn when they lie inside both
  // the strip (through its ink masks) and the target.
  const std::int64_t glyphLeft = std::int64_t{code % 16} * glyphWidth;
  const std::int64_t glyphTop = std::int64_t{code / 16} * glyphHeight;
  const std::int64_t firstColumn = std::max<std::int64_t>(0, -std::int64_t{x});
  const std::int64_t endColumn =
      std::min({std::int64_t{glyphWidth}, inkWidth_ - glyphLeft, out.width - std::int64_t{x}});
  const std::int64_t firstRow = std::max<std::int64_t>(0, -std::int64_t{y});
  const std::int64_t endRow =
      std::min({std::int64_t{glyphHeight}, inkHeight_ - glyphTop, out.height - std::int64_t{y}});
  if (firstColumn >= endColumn || firstRow >= endRow) return;
  target.AddDamage({static_cast<std::int32_t>(x + firstColumn), static_cast<std::int32_t>(y + firstRow),
                    static_cast<std::int32_t>(x + endColumn), static_cast<std::int32_t>(y + endRow)});

  const std::int32_t inkRowBytes = 3 * inkWidth_;
  std::uint8_t* to =
      RowAddress(out.pixels, out.stride, out.height, static_cast<std::int32_t>(y + firstRow)) + 3 * (x + firstColumn);
  const std::uint8_t* mask =
      RowAddress(ink_.get(), inkRowBytes, inkHeight_, static_cast<std::int32_t>(glyphTop + firstRow)) +
      3 * (glyphLeft + firstColumn);
  const std::ptrdiff_t toStep = RowStep(out.stride);
  const std::ptrdiff_t maskStep = RowStep(inkRowBytes);
  const std::size_t rowBytes = static_cast<std::size_t>(3 * (endColumn - firstColumn));

  // Eight pixels of the colour fill three whole 64-bit words, so a row is
  // painted word by word as colour AND mask: ink takes the colour, the rest
  // becomes black, with no test per pixel.
  std::uint8_t colour[24];
  for (std::size_t i = 0; i < sizeof colour; i += 3) {
    colour[i] = blue;
    colour[i + 1] = green;
    colour[i + 2] = red;
  }
  const std::uint64_t word0 = Load64(colour);
  const std::uint64_t word1 = Load64(colour + 8);
  const std::uint64_t word2 = Load64(colour + 16);

  for (std::int64_t rows = endRow - firstRow;;) {
    std::size_t j = 0;
    for (; j + 24 <= rowBytes; j += 24) {
      Store64(to + j, word0 & Load64(mask + j));
      Store64(to + j + 8, word1 & Load64(mask + j + 8));
      Store64(to + j + 16, word2 & Load64(mask + j + 16));
    }
    std::size_t p = 0;
    for (; j + 8 <= rowBytes; j += 8, p += 8) Store64(to + j, Load64(colour + p) & Load64(mask + j));
    for (; j < rowBytes; ++j, ++p) to[j] = colour[p] & mask[j];
    // Stepping stops at the last row: one more step could leave the buffers.
    if (--rows == 0) break;
    to += toStep;
    mask += maskStep;
  }
}

}  // namespace charveil

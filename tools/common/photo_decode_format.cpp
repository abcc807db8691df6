// Photo formats by their magic bytes, and the sizes in WebP and HEIF headers.
#include "common/photo_decode_format.h"

#include <algorithm>
#include <cstring>

namespace charveil::tools {
namespace {

struct Magic {
  std::size_t offset;
  std::string_view bytes;
  PhotoFormat format;
};

using namespace std::string_view_literals;

// Formats known by fixed bytes; HEIF and AVIF by their `ftyp` brands below.
const Magic kMagics[] = {
    {0, "\xFF\xD8\xFF"sv, {"jpeg", true, true}},
    {0, "\x89PNG\r\n\x1A\n"sv, {"png", true, true}},
    {0, "GIF87a"sv, {"gif", true, false}},
    {0, "GIF89a"sv, {"gif", true, false}},
    {0, "II*\0"sv, {"tiff", true, false}},
    {0, "MM\0*"sv, {"tiff", true, false}},
    {0, "BM"sv, {"bmp", true, false}},
    {8, "WEBP"sv, {"webp", true, true}},
    // What else the installed loaders open, named in the refusal.
    {0, "/* XPM */"sv, {"xpm", false, false}},
    {0, "#define "sv, {"xbm", false, false}},
    {0, "\0\0\1\0"sv, {"ico", false, false}},
    {0, "\0\0\2\0"sv, {"cur", false, false}},
    {8, "ACON"sv, {"ani", false, false}},
    {0, "<?xml"sv, {"svg", false, false}},
    {0, "<svg"sv, {"svg", false, false}},
    {0, "icns"sv, {"icns", false, false}},
    {0, "qoif"sv, {"qoi", false, false}},
};

const PhotoFormat kHeif{"heif", true, true};
const PhotoFormat kAvif{"avif", true, true};

std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint64_t Big64(const std::uint8_t* p) { return std::uint64_t{Big32(p)} << 32 | Big32(p + 4); }
std::uint32_t Little16(const std::uint8_t* p) { return p[0] | std::uint32_t{p[1]} << 8; }
std::uint32_t Little24(const std::uint8_t* p) { return Little16(p) | std::uint32_t{p[2]} << 16; }
std::uint32_t Little32(const std::uint8_t* p) { return Little24(p) | std::uint32_t{p[3]} << 24; }

bool At(const std::uint8_t* data, std::size_t size, std::size_t offset, std::string_view bytes) {
  return size >= offset && size - offset >= bytes.size() && std::memcmp(data + offset, bytes.data(), bytes.size()) == 0;
}

// The brands of an ISO base media `ftyp` box at the start: HEIF's or AVIF's.
const PhotoFormat* SniffHeif(const std::uint8_t* data, std::size_t size) {
  if (!At(data, size, 4, "ftyp")) return nullptr;
  const std::size_t end = std::min<std::size_t>(size, Big32(data));
  const PhotoFormat* found = nullptr;
  for (std::size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version
    const std::string_view brand(reinterpret_cast<const char*>(data + at), 4);
    if (brand == "avif" || brand == "avis") return &kAvif;
    if (brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "heim" ||
        brand == "heis" || brand == "mif1" || brand == "msf1") {
      found = &kHeif;
    }
  }
  return found;
}

// One ISO base media box: its type and where its body and the box end.
struct Box {
  std::string_view type;
  std::size_t body = 0;
  std::size_t end = 0;
};

bool ReadBox(const std::uint8_t* data, std::size_t at, std::size_t end, Box* box) {
  if (at > end || end - at < 8) return false;
  std::uint64_t length = Big32(data + at);
  std::size_t header = 8;
  if (length == 1) {
    if (end - at < 16) return false;
    length = Big64(data + at + 8);
    header = 16;
  } else if (length == 0) {
    length = end - at;  // to the end of what holds it
  }
  if (length < header || length > end - at) return false;
  box->type = std::string_view(reinterpret_cast<const char*>(data + at + 4), 4);
  box->body = at + header;
  box->end = at + static_cast<std::size_t>(length);
  return true;
}

// The first box of `type` among the boxes from `at` to `end`.
bool FindBox(const std::uint8_t* data, std::size_t at, std::size_t end, std::string_view type, Box* found) {
  Box box;
  while (ReadBox(data, at, end, &box)) {
    if (box.type == type) {
      *found = box;
      return true;
    }
    at = box.end;
  }
  return false;
}

// meta (a full box) > iprp > ipco > every ispe (a full box: width, height).
bool HeifSize(const std::uint8_t* data, std::size_t size, std::int64_t* width, std::int64_t* height) {
  Box meta;
  Box properties;
  Box container;
  if (!FindBox(data, 0, size, "meta", &meta) || meta.end - meta.body < 4 ||
      !FindBox(data, meta.body + 4, meta.end, "iprp", &properties) ||
      !FindBox(data, properties.body, properties.end, "ipco", &container)) {
    return false;
  }
  bool found = false;
  std::uint64_t largest = 0;  // two 32-bit sides multiply to at most 64 bits
  Box box;
  for (std::size_t at = container.body; ReadBox(data, at, container.end, &box); at = box.end) {
    if (box.type != "ispe" || box.end - box.body < 12) continue;
    const std::uint32_t w = Big32(data + box.body + 4);
    const std::uint32_t h = Big32(data + box.body + 8);
    // The largest is the whole image; the others are its tiles and thumbnails.
    const std::uint64_t area = std::uint64_t{w} * h;
    if (!found || area > largest) {
      largest = area;
      *width = w;
      *height = h;
    }
    found = true;
  }
  return found;
}

// RIFF "WEBP", then the first chunk: VP8 (lossy), VP8L (lossless) or VP8X
// (extended, with the canvas size).
bool WebpSize(const std::uint8_t* data, std::size_t size, std::int64_t* width, std::int64_t* height) {
  constexpr std::size_t kPayload = 20;
  if (At(data, size, 12, "VP8 ") && At(data, size, kPayload + 3, "\x9D\x01\x2A") && size >= kPayload + 10) {
    *width = Little16(data + kPayload + 6) & 0x3FFF;
    *height = Little16(data + kPayload + 8) & 0x3FFF;
    return true;
  }
  if (At(data, size, 12, "VP8L") && size >= kPayload + 5 && data[kPayload] == 0x2F) {
    const std::uint32_t bits = Little32(data + kPayload + 1);
    *width = (bits & 0x3FFF) + 1;
    *height = (bits >> 14 & 0x3FFF) + 1;
    return true;
  }
  if (At(data, size, 12, "VP8X") && size >= kPayload + 10) {
    *width = std::int64_t{Little24(data + kPayload + 4)} + 1;
    *height = std::int64_t{Little24(data + kPayload + 7)} + 1;
    return true;
  }
  return false;
}

}  // namespace

const PhotoFormat* SniffPhotoFormat(const std::uint8_t* data, std::size_t size) {
  for (const Magic& magic : kMagics) {
    if (At(data, size, magic.offset, magic.bytes) &&
        (magic.offset != 8 || At(data, size, 0, "RIFF"))) {  // WEBP and ACON follow a RIFF header
      return &magic.format;
    }
  }
  return SniffHeif(data, size);
}

bool SizeInOwnHeader(const PhotoFormat& format) {
  return format.name == "webp" || format.name == "heif" || format.name == "avif";
}

bool ReadHeaderSize(const PhotoFormat& format, const std::uint8_t* data, std::size_t size, std::int64_t* width,
                    std::int64_t* height) {
  if (format.name == "webp") return WebpSize(data, size, width, height);
  if (format.name == "heif" || format.name == "avif") return HeifSize(data, size, width, height);
  return false;
}

}  // namespace charveil::tools

// PSF 1 and PSF 2 parsing. Every count and size comes from the file, so each
// is checked against the bytes actually present before it is used.
#include "common/bitmap_font.h"

#include <zlib.h>

#include <cstddef>
#include <filesystem>

#include "convert/utf8.h"
#include "imaging/binary_file.h"

namespace charveil::tools {

namespace {

// Applies to the bytes after decompression, so a small gzip file that expands enormously is
// stopped as well.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::uint16_t kPsf1Separator = 0xFFFF;
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

// Does no bounds check: four bytes must be present from `at` on. ParsePsf2 makes sure of 32 header
// bytes first, and its last read starts at 28.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) { return LoadLittle32(&b[at]); }

// Unpacks glyphCount glyphs of rowBytes x height bytes (most significant bit
// leftmost) starting at `at`; the caller has checked they are all present.
void UnpackGlyphs(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t glyphBytes,
                  BitmapFont* font) {
  // Rows are padded to whole bytes. A 12 pixel wide glyph takes (12 + 7) / 8 = 2 bytes a row, and
  // the low 4 bits of the second byte are never read.
  const std::size_t rowBytes = (static_cast<std::size_t>(font->width) + 7) / 8;
  // The leading cast makes the whole product std::size_t; in 32-bit arithmetic large counts and
  // cell sizes could overflow. One byte per pixel makes the result up to eight times the size of
  // the packed glyphs.
  font->ink.assign(static_cast<std::size_t>(font->glyphCount) * font->height * font->width, 0);
  std::uint8_t* out = font->ink.data();
  for (std::int32_t g = 0; g < font->glyphCount; ++g) {
    const std::uint8_t* glyph = bytes.data() + at + g * glyphBytes;
    for (std::int32_t y = 0; y < font->height; ++y) {
      const std::uint8_t* row = glyph + y * rowBytes;
      // Pixel 0 comes from bit 7 of the first byte; pixel 9 comes from byte 9 / 8 = 1, bit 7 - 1 =
      // 6.
      for (std::int32_t x = 0; x < font->width; ++x) {
        *out++ = (row[x / 8] >> (7 - x % 8)) & 1;
      }
    }
  }
}

// The first glyph listed for a code point keeps it.
void MapCodePoint(BitmapFont* font, char32_t codePoint, std::int32_t glyph) {
  font->unicode.emplace(codePoint, glyph);
}

// Expects the magic to have been checked by ParseBitmapFont. The format has no width field: cells
// are 8 pixels wide, so a row is one byte and the height is also the number of bytes per glyph.
bool ParsePsf1(const std::vector<std::uint8_t>& bytes, BitmapFont* font, std::string* error) {
  if (bytes.size() < 4) {
    *error = "PSF 1 header is cut short";
    return false;
  }
  const std::uint8_t mode = bytes[2];
  font->width = 8;
  font->height = bytes[3];
  font->glyphCount = (mode & kPsf1Mode512) != 0 ? 512 : 256;
  if (font->height == 0) {
    *error = "PSF 1 glyph height is 0";
    return false;
  }
  const std::size_t glyphBytes = static_cast<std::size_t>(font->height);
  // With 512 glyphs of height 16 the table starts at 4 + 16 * 512 = 8196. A file of exactly that
  // size passes the check below if it announces no table.
  const std::size_t tableStart = 4 + glyphBytes * font->glyphCount;
  if (bytes.size() < tableStart) {
    *error = "PSF 1 glyph data is cut short";
    return false;
  }
  UnpackGlyphs(bytes, 4, glyphBytes, font);
  // Either bit alone announces the table, so both are tested together.
  if ((mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) == 0) {
    return true;
  }
  // Per glyph: code points, then optionally sequences after 0xFFFE, ended
  // by 0xFFFF. Sequences name combined characters, which a cell cannot use.
  std::size_t at = tableStart;
  // The table has no index: entries belong to glyphs purely by order, and each glyph needs its
  // terminator even when it lists nothing.
  for (std::int32_t g = 0; g < font->glyphCount; ++g) {
    bool inSequence = false;
    for (;;) {
      if (at + 2 > bytes.size()) {
        *error = "PSF 1 Unicode table is cut short";
        return false;
      }
      const std::uint16_t value = LoadLittle16(&bytes[at]);
      at += 2;
      if (value == kPsf1Separator) break;
      if (value == kPsf1StartSequence) {
        // Stays set until the glyph's terminator, so everything after the first sequence mark is
        // skipped, including the members of further sequences.
        inSequence = true;
      } else if (!inSequence) {
        MapCodePoint(font, value, g);
      }
    }
  }
  return true;
}

// Checks the header fields in an order that lets each calculation rely on the earlier ones, and
// fills the font only once the glyph data is known to be present. A damaged table can still fail
// after that; ParseBitmapFont then clears the font.
bool ParsePsf2(const std::vector<std::uint8_t>& bytes, BitmapFont* font, std::string* error) {
  if (bytes.size() < 32) {
    *error = "PSF 2 header is cut short";
    return false;
  }
  const std::uint32_t headerSize = U32(bytes, 8);
  const std::uint32_t flags = U32(bytes, 12);
  const std::uint32_t count = U32(bytes, 16);
  const std::uint32_t glyphBytes = U32(bytes, 20);
  const std::uint32_t height = U32(bytes, 24);
  const std::uint32_t width = U32(bytes, 28);
  if (width == 0 || height == 0 || width > 4096 || height > 4096) {
    *error = "PSF 2 glyph size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
    return false;
  }
  if (count == 0 || count > 65536) {
    *error = "PSF 2 glyph count " + std::to_string(count) + " is out of range";
    return false;
  }
  const std::uint64_t rowBytes = (std::uint64_t{width} + 7) / 8;
  // The stored size must agree with the one UnpackGlyphs derives from the width, or its rows would
  // run out of step. For a 12x24 cell that is 2 * 24 = 48 bytes.
  if (glyphBytes != rowBytes * height) {
    *error = "PSF 2 bytes per glyph do not match the glyph size";
    return false;
  }
  // Computed in 64 bits because a 32-bit sum could wrap to a small number and let a short file
  // pass the check below.
  const std::uint64_t tableStart = std::uint64_t{headerSize} + std::uint64_t{glyphBytes} * count;
  // Glyphs start at headerSize, not at a fixed 32, so a longer header is accepted and its extra
  // bytes are skipped. A shorter one would make glyphs overlap the fields just read.
  if (headerSize < 32 || tableStart > bytes.size()) {
    *error = "PSF 2 glyph data is cut short";
    return false;
  }
  font->width = static_cast<std::int32_t>(width);
  font->height = static_cast<std::int32_t>(height);
  font->glyphCount = static_cast<std::int32_t>(count);
  UnpackGlyphs(bytes, headerSize, glyphBytes, font);
  if ((flags & kPsf2HasTable) == 0) {
    return true;
  }
  // Per glyph: UTF-8 characters, then optionally sequences after 0xFE,
  // ended by 0xFF.
  std::size_t at = static_cast<std::size_t>(tableStart);
  for (std::int32_t g = 0; g < font->glyphCount; ++g) {
    bool inSequence = false;
    for (;;) {
      if (at >= bytes.size()) {
        *error = "PSF 2 Unicode table is cut short";
        return false;
      }
      // The bytes 0xFF and 0xFE never occur in UTF-8, so testing for them before decoding cannot
      // mistake part of a character for a mark.
      if (bytes[at] == kPsf2Separator) {
        ++at;
        break;
      }
      if (bytes[at] == kPsf2StartSequence) {
        ++at;
        inSequence = true;
        continue;
      }
      char32_t codePoint = 0;
      // NextUtf8 must stay on the left of the condition: it is what moves `at` onward, so it has
      // to run inside sequences too, where the character itself is dropped.
      if (NextUtf8(bytes.data(), bytes.size(), at, &codePoint) && !inSequence) {
        MapCodePoint(font, codePoint, g);
      }
    }
  }
  return true;
}

}  // namespace

bool ParseBitmapFont(const std::vector<std::uint8_t>& bytes, BitmapFont* font, std::string* error) {
  *font = BitmapFont{};
  bool ok = false;
  if (bytes.size() >= 4 && bytes[0] == kPsf2Magic[0] && bytes[1] == kPsf2Magic[1] && bytes[2] == kPsf2Magic[2] &&
      bytes[3] == kPsf2Magic[3]) {
    ok = ParsePsf2(bytes, font, error);
  } else if (bytes.size() >= 2 && bytes[0] == kPsf1Magic[0] && bytes[1] == kPsf1Magic[1]) {
    ok = ParsePsf1(bytes, font, error);
  } else {
    *error = "not a PSF 1 or PSF 2 font";
  }
  // A parser may fail with glyphs and part of the table already stored; the reset means a caller
  // sees either a complete font or an empty one.
  if (!ok) *font = BitmapFont{};
  return ok;
}

bool ReadBitmapFont(const std::filesystem::path& path, BitmapFont* font, std::string* error) {
  // gzread passes uncompressed files through unchanged.
#ifdef _WIN32
  // The wide-character call, as binary_file.h's OpenFile does.
  gzFile file = gzopen_w(path.c_str(), "rb");
#else
  gzFile file = gzopen(path.c_str(), "rb");
#endif
  if (file == nullptr) {
    *error = "cannot open the file";
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  for (;;) {
    const int n = gzread(file, block, sizeof block);
    if (n < 0) {
      gzclose(file);
      *error = "cannot read the file (damaged compressed data?)";
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), block, block + n);
    // Tested after every block, so the buffer never holds more than one block of 65536 bytes
    // beyond the limit.
    if (bytes.size() > kMaxFileBytes) {
      gzclose(file);
      *error = "file is larger than 64 MiB";
      return false;
    }
  }
  gzclose(file);
  if (bytes.empty()) {
    *error = "file is empty";
    return false;
  }
  return ParseBitmapFont(bytes, font, error);
}

}  // namespace charveil::tools

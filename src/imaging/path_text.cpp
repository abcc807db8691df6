// PrintablePath: a UTF-8 walk that copies whole characters and escapes the rest.
#include "imaging/path_text.h"

#include <cstdint>
#include <cstdio>

namespace charveil {
namespace {

// The length of the UTF-8 character at `at` in `text`, 0 when it is not a
// valid one (a stray or overlong byte, a cut sequence, a surrogate).
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string PrintablePath(const std::filesystem::path& path) {
  const std::string text = Utf8FromPath(path);
  std::string printable;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = CharacterLength(text, at);
    // U+0080..U+009F, the C1 controls, are 0xC2 0x80..0x9F.
    const bool control = byte < 0x20 || byte == 0x7F ||
                         (length == 2 && byte == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0);
    if (length == 0 || control) {
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        char escaped[5];
        const auto value = static_cast<unsigned>(static_cast<std::uint8_t>(text[at + i]));
        std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
        printable += escaped;
      }
    } else {
      printable.append(text, at, length);
    }
    at += length == 0 ? 1 : length;
  }
  return printable;
}

}  // namespace charveil

// UTF-8 decoding of one to four byte characters; overlong forms are taken
// as they come, since nothing here depends on a unique encoding.
#include "convert/utf8.h"

namespace charveil {

bool NextUtf8(const std::uint8_t* data, std::size_t size, std::size_t& at, char32_t* out) {
  const std::uint8_t lead = data[at++];
  std::size_t extra = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    *out = lead;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return false;
  }
  if (size - at < extra) return false;
  for (std::size_t i = 0; i < extra; ++i) {
    if ((data[at + i] & 0xC0) != 0x80) return false;
    value = value << 6 | (data[at + i] & 0x3F);
  }
  at += extra;
  *out = value;
  return true;
}

}  // namespace charveil

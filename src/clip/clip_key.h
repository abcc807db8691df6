// ClipKey: the 8-byte key of the clip payload cipher, and where it comes from.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace charveil {

struct ClipKey {
  std::array<std::uint8_t, 8> bytes;

  // The built-in default, "Rumbolta".
  static ClipKey Default();
  // A key from exactly eight bytes of text; false for any other length.
  static bool FromText(const std::string& text, ClipKey* key);
};

// The key for this run: CHARVEIL_CLIP_KEY when it holds exactly 8 bytes,
// else the default (a set variable of another length is reported on stderr
// without its value). The key itself is never printed.
ClipKey ClipKeyFromEnvironment();

}  // namespace charveil

/*
 * Supplies the clip cipher's key: the built-in text comes first, and the environment variable
 * replaces it only if its length fits.
 */
#include "clip/clip_key.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace charveil {

ClipKey ClipKey::Default() {
  ClipKey key;
  FromText("Rumbolta", &key);
  return key;
}

bool ClipKey::FromText(const std::string& text, ClipKey* key) {
  if (key == nullptr || text.size() != key->bytes.size()) return false;
  std::memcpy(key->bytes.data(), text.data(), key->bytes.size());
  return true;
}

ClipKey ClipKeyFromEnvironment() {
  ClipKey key = ClipKey::Default();
  const char* text = std::getenv("CHARVEIL_CLIP_KEY");
  // A failed FromText leaves `key` untouched, so the default set above survives a rejected value.
  if (text != nullptr && !ClipKey::FromText(text, &key)) {
    // The value is a secret, so the message names only the variable.
    std::fputs("CHARVEIL_CLIP_KEY must be exactly 8 bytes long; using the built-in clip key\n", stderr);
  }
  return key;
}

}  // namespace charveil

// Payload deciphering with any length and capacity.
#include <cstdint>
#include <vector>

#include "clip/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  // The first byte picks a capacity from 0 to 1020 in steps of four, and the rest is the payload:
  // 3 gives 12 bytes.
  const std::int32_t capacity = data[0] * 4;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity));
  charveil::DecipherPayload(data + 1, static_cast<std::int32_t>(size - 1), out.data(), capacity,
                            charveil::ClipKey::Default());
  return 0;
}

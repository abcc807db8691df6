// Appending little-endian numbers to a byte buffer: how every file the tools
// write stores its integers.
#pragma once

#include <cstdint>
#include <vector>

namespace charveil::tools {

inline void AppendLittle16(std::vector<std::uint8_t>& out, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  out.push_back(static_cast<std::uint8_t>(u));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

inline void AppendLittle32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

}  // namespace charveil::tools

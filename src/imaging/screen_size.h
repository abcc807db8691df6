// The size of the screen the show draws: pictures are made for it, the back buffer has it, and the
// display mode asks for it.
#pragma once

#include <cstdint>

namespace charveil {

inline constexpr std::int32_t kScreenWidth = 1024;
inline constexpr std::int32_t kScreenHeight = 768;

}  // namespace charveil

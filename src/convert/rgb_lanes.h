// One pixel's red, green and blue (and a spare lane, kept 0) in one vector
// register, so arithmetic on a pixel treats its three channels at once.
#pragma once

namespace charveil {

using RgbLanes = float __attribute__((vector_size(16)));

}  // namespace charveil

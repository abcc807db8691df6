// The shared random generator of the show: integers 0..32767.
//
// It is the classic linear congruential recurrence of the C standard's
// example rand() (multiplier 1103515245, increment 12345, bits 16..30 of the
// state), small and well known. Whoever owns a RevealContext owns one; there
// is no process-wide instance.
#pragma once

#include <cstdint>

namespace charveil {

class SharedRandom {
 public:
  static constexpr std::int32_t kMax = 32767;

  void Seed(std::uint32_t seed) { state_ = seed; }
  std::int32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<std::int32_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_ = 1;
};

// The one scaling rule of the show: floor(r x n / 32767), so the result is n
// only when r = 32767.
inline std::int32_t ScaleRandom(std::int32_t r, std::int32_t n) {
  return static_cast<std::int32_t>(std::int64_t{r} * n / SharedRandom::kMax);
}

}  // namespace charveil

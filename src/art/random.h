// The shared random generator of the show: integers 0..32767.
//
// It is the classic linear congruential recurrence of the C standard's
// example rand() (multiplier 1103515245, increment 12345, bits 16..30 of the
// state), small and well known. Whoever owns a RevealContext owns one; there
// is no process-wide instance. Being linear, it can jump ahead: Skip(n)
// leaves the state n calls of Next would leave, in O(log n).
#pragma once

#include <cstdint>

namespace charveil {

class SharedRandom {
 public:
  static constexpr std::int32_t kMax = 32767;

  void Seed(std::uint32_t seed) { state_ = seed; }
  std::int32_t Next() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<std::int32_t>((state_ >> 16) & 0x7FFF);
  }
  // n steps of the recurrence compose into one affine map s -> A s + C
  // (mod 2^32); it is built from the maps of 1, 2, 4, ... steps, one per
  // bit of n.
  void Skip(std::uint64_t count) {
    std::uint32_t stepMultiplier = kMultiplier;
    std::uint32_t stepIncrement = kIncrement;
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
    for (; count != 0; count >>= 1) {
      if ((count & 1) != 0) {
        multiplier *= stepMultiplier;
        increment = increment * stepMultiplier + stepIncrement;
      }
      stepIncrement *= stepMultiplier + 1;
      stepMultiplier *= stepMultiplier;
    }
    state_ = state_ * multiplier + increment;
  }

  bool operator==(const SharedRandom&) const = default;

 private:
  static constexpr std::uint32_t kMultiplier = 1103515245u;
  static constexpr std::uint32_t kIncrement = 12345u;

  std::uint32_t state_ = 1;
};

// The one scaling rule of the show: floor(r x n / 32767), so the result is n
// only when r = 32767.
inline std::int32_t ScaleRandom(std::int32_t r, std::int32_t n) {
  return static_cast<std::int32_t>(std::int64_t{r} * n / SharedRandom::kMax);
}

}  // namespace charveil

// The show's shared random generator and its one scaling rule.
#include "art/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace charveil {
namespace {

// A generator as constructed must give the same five numbers as one seeded with 1, which pins the
// default state to that seed.
TEST(SharedRandom, DrawsTheKnownSequenceOfItsSeed) {
  struct Case {
    std::uint32_t seed;
    bool seeded;  // false: the generator as constructed
    std::vector<std::int32_t> draws;
  };
  const Case cases[] = {
      {1, false, {16838, 5758, 10113, 17515, 31051}},
      {1, true, {16838, 5758, 10113, 17515, 31051}},
      {0xDEADBEEFu, true, {7169, 7993, 27334}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed << (c.seeded ? "" : " (unseeded)"));
    SharedRandom random;
    if (c.seeded) random.Seed(c.seed);
    for (const std::int32_t expected : c.draws) EXPECT_EQ(random.Next(), expected);
  }
}

// Skip(count) must reach exactly the state that count calls of Next reach. For 4294967297, which
// is 2^32 + 1, the reference draws just once.
TEST(SharedRandom, SkipLeavesTheStateOfAsManyDraws) {
  for (const std::uint64_t count : {0ull, 1ull, 2ull, 3ull, 7ull, 640ull, 58368ull, (1ull << 20) + 5, 4294967297ull}) {
    SCOPED_TRACE(count);
    for (const std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
      SharedRandom skipped;
      skipped.Seed(seed);
      // Copied before the skip, so both generators start from the same state.
      SharedRandom drawn = skipped;
      skipped.Skip(count);
      // 2^32 draws return the generator to where it was.
      for (std::uint64_t n = 0; n < count % (1ull << 32); ++n) drawn.Next();
      EXPECT_TRUE(skipped == drawn);
      EXPECT_EQ(skipped.Next(), drawn.Next());
    }
  }
}

// The expected values are draw * limit / 32767 rounded down, with limit itself included in the
// range. 32766 * 10 / 32767 is just under 10 and gives 9; for limit 2 the step from 0 to 1 falls
// between the draws 16383 and 16384.
TEST(ScaleRandom, RoundsDownAndReachesTheLimitOnlyAtTheLargestDraw) {
  struct Case {
    std::int32_t draw, limit, scaled;
  };
  const Case cases[] = {
      {0, 10, 0},
      {32766, 10, 9},
      {32767, 10, 10},
      {16383, 2, 0},
      {16384, 2, 1},
      {32767, 0, 0},
      // Products beyond 32 bits.
      {32000, 100000, 97659},
      {32767, 2000000000, 2000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleRandom(c.draw, c.limit), c.scaled) << c.draw << " of " << c.limit;
  }
}

}  // namespace
}  // namespace charveil

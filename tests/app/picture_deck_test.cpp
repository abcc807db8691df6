// The deck the pictures and photos are dealt from.
#include "app/picture_deck.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace charveil {
namespace {

// Over many rounds of several sizes and seeds: every round is a permutation,
// no card follows itself, and from three cards on every card opens a round
// at some point (the shuffle reaches every place, the last card's included;
// two cards can only alternate).
TEST(PictureDeck, RoundsArePermutationsThatNeverRepeatACardAcrossTheirSeam) {
  for (const std::int32_t count : {1, 2, 3, 7, 50}) {
    for (const std::uint32_t seed : {1u, 77u, 123456u}) {
      SCOPED_TRACE(testing::Message() << count << " cards, seed " << seed);
      SharedRandom random;
      random.Seed(seed);
      PictureDeck deck;
      std::set<std::int32_t> openers;
      std::int32_t previous = -1;
      for (int round = 0; round < 200; ++round) {
        std::set<std::int32_t> dealt;
        for (std::int32_t i = 0; i < count; ++i) {
          const std::int32_t card = deck.Next(count, random);
          ASSERT_GE(card, 0);
          ASSERT_LT(card, count);
          if (i == 0) openers.insert(card);
          if (count > 1) {
            ASSERT_NE(card, previous);
          }
          dealt.insert(card);
          previous = card;
        }
        ASSERT_EQ(dealt.size(), static_cast<std::size_t>(count));
        ASSERT_TRUE(deck.RoundOver());
      }
      if (count >= 3 && count <= 7) {
        EXPECT_EQ(openers.size(), static_cast<std::size_t>(count));
      }
    }
  }
}

// The first picture, chosen by its own rule, counts as the first card of the
// first round.
TEST(PictureDeck, TheFirstCardDealtElsewhereIsNotDealtAgainInTheFirstRound) {
  for (const std::int32_t first : {0, 2, 4}) {
    SharedRandom random;
    PictureDeck deck;
    deck.StartedWith(first);
    std::set<std::int32_t> rest;
    for (int i = 0; i < 4; ++i) rest.insert(deck.Next(5, random));
    EXPECT_EQ(rest.count(first), 0u) << first;
    EXPECT_EQ(rest.size(), 4u);
    EXPECT_TRUE(deck.RoundOver());
    const std::int32_t last = deck.last();
    EXPECT_NE(deck.Next(5, random), last) << "the second round opens with another card";
  }
}

TEST(PictureDeck, ANewRoundAvoidsTheGivenOpener) {
  SharedRandom random;
  PictureDeck deck;
  for (int round = 0; round < 500; ++round) {
    deck.Shuffle(2, 1, random);
    ASSERT_EQ(deck.Deal(), 0);
  }
  deck.Shuffle(1, 0, random);
  EXPECT_EQ(deck.Deal(), 0) << "one card opens every round";
}

}  // namespace
}  // namespace charveil

// PictureDeck: the order in which pictures are shown, as a shuffled deck of
// cards: no card comes twice before every card of the round has come, and a
// new round never begins with the card that ended the one before.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "art/random.h"

namespace charveil {

class PictureDeck {
 public:
  // A new round of the cards 0..count-1 in an order drawn from `random`;
  // `avoidFirst` (a card, or -1) does not open it unless it is the only card.
  void Shuffle(std::int32_t count, std::int32_t avoidFirst, SharedRandom& random);
  // The first card was dealt by other means: the first round, made when
  // Next is first called, holds it as dealt already.
  void StartedWith(std::int32_t card);
  // Moves `cards` (of this round, none dealt yet) to its end, in the order
  // given; the others keep their drawn order before them.
  void SendToBack(std::span<const std::int32_t> cards);
  // The next card of the round; the round must not be over.
  std::int32_t Deal();
  // The next card, starting a new round first when this one is over; `count`
  // (at least 1) is the number of cards a new round holds.
  std::int32_t Next(std::int32_t count, SharedRandom& random);

  bool RoundOver() const { return position_ >= order_.size(); }
  // The card dealt last, -1 before the first.
  std::int32_t last() const { return last_; }

 private:
  std::vector<std::int32_t> order_;
  std::size_t position_ = 0;
  std::int32_t last_ = -1;
  bool firstRound_ = false;
};

}  // namespace charveil

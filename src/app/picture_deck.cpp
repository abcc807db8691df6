// PictureDeck: Fisher-Yates rounds drawn from the show's shared generator.
#include "app/picture_deck.h"

#include <algorithm>
#include <utility>

namespace charveil {

void PictureDeck::Shuffle(std::int32_t count, std::int32_t avoidFirst, SharedRandom& random) {
  order_.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) order_[static_cast<std::size_t>(i)] = i;
  for (std::int32_t k = count - 1; k >= 1; --k) {
    // floor(r x (k + 1) / 32768) lies in 0..k for every r.
    const auto j = static_cast<std::int32_t>(std::int64_t{random.Next()} * (k + 1) / (SharedRandom::kMax + 1));
    std::swap(order_[static_cast<std::size_t>(k)], order_[static_cast<std::size_t>(j)]);
  }
  if (count > 1 && order_[0] == avoidFirst) {
    // Any other place will do: swap with a drawn one of 1..count-1.
    const auto j = 1 + static_cast<std::int32_t>(std::int64_t{random.Next()} * (count - 1) / (SharedRandom::kMax + 1));
    std::swap(order_[0], order_[static_cast<std::size_t>(j)]);
  }
  position_ = 0;
}

void PictureDeck::StartedWith(std::int32_t card) {
  order_.clear();
  position_ = 0;
  last_ = card;
  firstRound_ = true;
}

void PictureDeck::SendToBack(std::span<const std::int32_t> cards) {
  std::vector<bool> sent(order_.size());
  for (const std::int32_t card : cards) sent[static_cast<std::size_t>(card)] = true;
  const auto back = std::stable_partition(order_.begin() + static_cast<std::ptrdiff_t>(position_), order_.end(),
                                          [&](std::int32_t card) { return !sent[static_cast<std::size_t>(card)]; });
  std::copy(cards.begin(), cards.end(), back);
}

std::int32_t PictureDeck::Deal() {
  last_ = order_[position_++];
  return last_;
}

std::int32_t PictureDeck::Next(std::int32_t count, SharedRandom& random) {
  if (firstRound_ && last_ >= 0 && last_ < count) {
    // The first card goes to the front of the first round, as dealt.
    Shuffle(count, -1, random);
    std::iter_swap(order_.begin(), std::find(order_.begin(), order_.end(), last_));
    position_ = 1;
  }
  firstRound_ = false;
  if (RoundOver() || order_.size() != static_cast<std::size_t>(count)) Shuffle(count, last_, random);
  return Deal();
}

}  // namespace charveil

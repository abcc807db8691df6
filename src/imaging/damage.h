// Damage: the parts of a surface written since it was last presented, as a
// few rectangles, so that presenting can skip what did not change.
//
// Each rectangle costs the presenter a fixed amount (a request to the
// display) on top of its pixels, so two rectangles are kept apart only while
// their bounding rectangle would hold more than kRectCost pixels beyond the
// two; closer ones merge into it. When all kMaxRects are taken, a new area
// merges with the rectangle it grows least. The rectangles may overlap;
// together they cover every pixel added.
#pragma once

#include <cstdint>
#include <span>

namespace charveil {

// Right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

inline bool IsEmpty(const Rect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

class Damage {
 public:
  static constexpr std::int32_t kMaxRects = 32;
  static constexpr std::int64_t kRectCost = 1024;

  // Adds `area` (already inside the surface); an empty area changes nothing.
  void Add(const Rect& area);
  void Clear() { count_ = 0; }
  // Forgets the rectangles that lie wholly inside `area` and keeps the rest.
  void ClearInside(const Rect& area);
  bool empty() const { return count_ == 0; }
  std::span<const Rect> rects() const { return {rects_, static_cast<std::size_t>(count_)}; }

 private:
  Rect rects_[kMaxRects];
  std::int32_t count_ = 0;
};

}  // namespace charveil

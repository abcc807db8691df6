// Damage: adding written areas and forgetting presented ones.
#include "imaging/damage.h"

#include <algorithm>
#include <limits>

namespace charveil {

namespace {

// Widening the first factor makes the product 64-bit, so large rectangles do not overflow it.
std::int64_t Area(const Rect& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

void Damage::Add(const Rect& area) {
  if (IsEmpty(area)) return;
  // The rectangle whose bounding rectangle with `area` adds the fewest
  // pixels that neither holds.
  std::int32_t best = -1;
  std::int64_t bestGrowth = std::numeric_limits<std::int64_t>::max();
  const std::int64_t areaPixels = Area(area);
  for (std::int32_t i = 0; i < count_; ++i) {
    // Two 10 x 10 rectangles with a 10-pixel gap side by side have a 30 x 10 union: 300 - 100 -
    // 100 = 100, so they merge. Overlap can make the growth negative.
    const std::int64_t growth = Area(Union(rects_[i], area)) - Area(rects_[i]) - areaPixels;
    if (growth < bestGrowth) {
      best = i;
      bestGrowth = growth;
    }
  }
  // Merging whenever the list is full also keeps the append below within rects_.
  if (best >= 0 && (bestGrowth <= kRectCost || count_ == kMaxRects)) {
    rects_[best] = Union(rects_[best], area);
    return;
  }
  rects_[count_++] = area;
}

void Damage::ClearInside(const Rect& area) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count_; ++i) {
    // Compacts in place: kept never passes i, so no unread rectangle is overwritten. One only
    // partly inside stays whole, so no unpresented pixel is forgotten.
    if (!Inside(rects_[i], area)) rects_[kept++] = rects_[i];
  }
  count_ = kept;
}

}  // namespace charveil

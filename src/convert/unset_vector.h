// A std::vector whose resize leaves new values unset, for planes that are
// written in full right after: their pages are then first touched by
// whatever writes them (on many threads at once), not zeroed first on one.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace charveil {

template <typename T>
struct LeavesUnset : std::allocator<T> {
  LeavesUnset() = default;
  template <typename U>
  LeavesUnset(const LeavesUnset<U>&) noexcept {}  // NOLINT(google-explicit-constructor): as std::allocator's
  // Made without a value: default-initialised, which for floats and their
  // vectors is no write at all.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using UnsetVector = std::vector<T, LeavesUnset<T>>;

}  // namespace charveil

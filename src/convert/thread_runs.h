// InRuns: a range of items worked in even runs on the threads of a pool the
// process keeps, so that a parallel step costs no thread's start.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

namespace charveil {

// run(r) for r in [0, runs), the caller working runs too; returns when
// every run has ended, and then throws what a run threw, if any. Runs may
// themselves call it.
void RunOnPool(std::int32_t runs, const std::function<void(std::int32_t)>& run);

// work(first, end) over [0, count) in even runs, on up to `threads`
// threads (the caller's among them); each item is worked alone, so the
// results do not depend on the threads.
template <typename Work>
void InRuns(std::int32_t count, std::int32_t threads, const Work& work) {
  const std::int32_t runs = std::clamp(threads, 1, std::max(count, 1));
  if (runs == 1) {
    work(0, count);
    return;
  }
  RunOnPool(runs, [&](std::int32_t run) { work(count * run / runs, count * (run + 1) / runs); });
}

}  // namespace charveil

// Work over a range of items split into even runs, one thread a run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace charveil {

// work(first, end) over [0, count) in even runs, on up to `threads`
// threads; each item is worked alone, so the results do not depend on them.
template <typename Work>
void InRuns(std::int32_t count, std::int32_t threads, const Work& work) {
  const std::int32_t runs = std::clamp(threads, 1, std::max(count, 1));
  std::vector<std::thread> pool;
  for (std::int32_t run = 1; run < runs; ++run) {
    pool.emplace_back([&work, run, runs, count] { work(count * run / runs, count * (run + 1) / runs); });
  }
  work(0, count / runs);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace charveil

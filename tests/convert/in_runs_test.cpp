// Runs of work on threads: every item is worked once, whatever the count
// and the threads, on threads started for the work or on a crew kept for
// several; what a run throws comes out once every run has ended.
#include "convert/in_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace charveil {
namespace {

TEST(InRuns, WorksEveryItemOnce) {
  for (std::int32_t threads : {1, 2, 3, 16}) {
    Crew crew(threads);
    for (std::int32_t count : {0, 1, 5, 64}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", count " + std::to_string(count));
      for (bool onCrew : {false, true}) {
        std::vector<std::atomic<std::int32_t>> worked(static_cast<std::size_t>(count));
        std::atomic<std::int32_t> runs{0};
        auto work = [&](std::int32_t first, std::int32_t end) {
          ++runs;
          for (std::int32_t i = first; i < end; ++i) ++worked[static_cast<std::size_t>(i)];
        };
        if (onCrew) {
          InRuns(count, crew, work);
        } else {
          InRuns(count, threads, work);
        }
        for (std::int32_t i = 0; i < count; ++i) {
          EXPECT_EQ(worked[static_cast<std::size_t>(i)].load(), 1) << "item " << i;
        }
        EXPECT_EQ(runs.load(), std::max(1, std::min(threads, count)));
      }
    }
  }
}

TEST(InRuns, WhatARunThrowsComesOutAfterEveryRunEnded) {
  for (std::int32_t thrower : {0, 2}) {
    SCOPED_TRACE(thrower);
    Crew crew(4);
    std::atomic<std::int32_t> ended{0};
    EXPECT_THROW(InRuns(4, crew,
                        [&](std::int32_t first, std::int32_t) {
                          if (first == thrower) throw std::runtime_error("run failed");
                          ++ended;
                        }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
    // The crew still works afterwards.
    std::atomic<std::int32_t> items{0};
    InRuns(8, crew, [&](std::int32_t first, std::int32_t end) { items += end - first; });
    EXPECT_EQ(items.load(), 8);
  }
}

}  // namespace
}  // namespace charveil

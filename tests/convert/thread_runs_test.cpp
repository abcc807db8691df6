// InRuns on the process's pool: every item once, from any caller, nested too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/thread_runs.h"

namespace charveil::testing {
namespace {

TEST(InRuns, WorksEveryItemOnceInRunsThatDoNotOverlap) {
  for (const std::int32_t count : {0, 1, 2, 7, 64}) {
    for (const std::int32_t threads : {1, 2, 5, 16, 100}) {
      SCOPED_TRACE(std::to_string(count) + " items, " + std::to_string(threads) + " threads");
      std::vector<std::atomic<std::int32_t>> seen(static_cast<std::size_t>(count));
      std::atomic<std::int32_t> runs{0};
      InRuns(count, threads, [&](std::int32_t first, std::int32_t end) {
        ++runs;
        for (std::int32_t i = first; i < end; ++i) ++seen[static_cast<std::size_t>(i)];
      });
      for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1) << i;
      EXPECT_EQ(runs, std::clamp(threads, 1, std::max(count, 1)));
    }
  }
}

// Runs that start runs of their own, from several callers at once, more
// than the machine has cores: each caller works its own runs when every
// worker is busy, so all end.
TEST(InRuns, NestedRunsFromSeveralCallersAllEnd) {
  std::atomic<std::int64_t> total{0};
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 6; ++caller) {
    callers.emplace_back([&] {
      for (int repeat = 0; repeat < 20; ++repeat) {
        InRuns(8, 8, [&](std::int32_t first, std::int32_t end) {
          for (std::int32_t i = first; i < end; ++i) {
            InRuns(10, 4, [&](std::int32_t a, std::int32_t b) { total += b - a; });
          }
        });
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(total, 6 * 20 * 8 * 10);
}

TEST(InRuns, WhatARunThrowsComesOutOnceEveryRunHasEnded) {
  std::atomic<std::int32_t> ended{0};
  EXPECT_THROW(InRuns(8, 8,
                      [&](std::int32_t first, std::int32_t) {
                        if (first == 3) throw std::runtime_error("run 3");
                        ++ended;
                      }),
               std::runtime_error);
  EXPECT_EQ(ended, 7);
  // The pool serves on.
  std::atomic<std::int32_t> items{0};
  InRuns(8, 8, [&](std::int32_t first, std::int32_t end) { items += end - first; });
  EXPECT_EQ(items, 8);
}

}  // namespace
}  // namespace charveil::testing

// Waiting in the photo job tests for a conversion to end.
#pragma once

#include <chrono>
#include <thread>

#include "app/photo_jobs.h"

namespace charveil::testing {

// Polls until the conversion is no longer running, for at most `longest`.
inline PhotoJobs::Conversion WaitForConversion(PhotoJobs& jobs,
                                               std::chrono::seconds longest = std::chrono::seconds(60)) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + longest;
  PhotoJobs::Conversion state = jobs.PollConversion();
  while (state == PhotoJobs::Conversion::Running && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    state = jobs.PollConversion();
  }
  return state;
}

}  // namespace charveil::testing

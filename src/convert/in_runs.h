// Work over a range of items split into even runs, one thread a run: on
// threads started for the work, or on a crew's, which stay between works.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace charveil {

// Threads that stay for a series of works: each work then costs their
// wake-up rather than their start (tens of microseconds a thread). One
// work at a time; from one thread.
class Crew {
 public:
  // Up to `threads` threads, this one among them: where the system starts
  // no more, fewer (which changes no result).
  explicit Crew(std::int32_t threads) {
    for (std::int32_t index = 1; index < threads; ++index) {
      try {
        helpers_.emplace_back([this, index] { Serve(index); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }

  std::int32_t Threads() const { return static_cast<std::int32_t>(helpers_.size()) + 1; }

  // work(first, end) over [0, count) in even runs, one a thread; returns
  // when all are done. What a run throws comes out here, the first of them,
  // once every run has ended.
  template <typename Work>
  void Run(std::int32_t count, const Work& work) {
    const std::int32_t runs = std::clamp(Threads(), 1, std::max(count, 1));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = {&work,
              [](const void* w, std::int32_t first, std::int32_t end) { (*static_cast<const Work*>(w))(first, end); },
              count, runs};
      ++generation_;
      pending_ = runs - 1;
      failure_ = nullptr;
    }
    if (runs > 1) wake_.notify_all();
    RunFirst(count, runs, work);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Job {
    const void* work = nullptr;
    void (*call)(const void*, std::int32_t, std::int32_t) = nullptr;
    std::int32_t count = 0;
    std::int32_t runs = 1;
  };
  template <typename Work>
  void RunFirst(std::int32_t count, std::int32_t runs, const Work& work) {
    try {
      work(0, count / runs);
    } catch (...) {
      Fail(std::current_exception());
    }
  }
  void Fail(std::exception_ptr failure) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = failure;
  }
  void Serve(std::int32_t index) {
    std::uint64_t seen = 0;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      // A helper past the work's runs has nothing to do in it.
      if (index >= job.runs) continue;
      try {
        job.call(job.work, job.count * index / job.runs, job.count * (index + 1) / job.runs);
      } catch (...) {
        Fail(std::current_exception());
      }
      const std::lock_guard<std::mutex> lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Job job_;
  std::uint64_t generation_ = 0;
  std::int32_t pending_ = 0;
  std::exception_ptr failure_;
  bool stop_ = false;
};

// Who works the runs: a number of threads started for each work (1: this
// thread alone), or a crew's.
class Workers {
 public:
  Workers(std::int32_t threads) : threads_(threads) {}  // NOLINT(google-explicit-constructor): a count reads as one
  Workers(Crew& crew) : threads_(crew.Threads()), crew_(&crew) {}  // NOLINT(google-explicit-constructor)

  std::int32_t Threads() const { return threads_; }
  Crew* OnCrew() const { return crew_; }

 private:
  std::int32_t threads_;
  Crew* crew_ = nullptr;
};

// work(first, end) over [0, count) in even runs, on up to `workers`
// threads (a crew for the work alone when not on one); each item is worked
// alone, so the results do not depend on them.
template <typename Work>
void InRuns(std::int32_t count, Workers workers, const Work& work) {
  if (workers.OnCrew() != nullptr) {
    workers.OnCrew()->Run(count, work);
  } else {
    Crew(std::clamp(workers.Threads(), 1, std::max(count, 1))).Run(count, work);
  }
}

}  // namespace charveil

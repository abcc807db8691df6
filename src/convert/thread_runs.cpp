// The pool behind InRuns: workers started when first wanted and kept until
// the process ends. One lock guards the queue and every job's counts; a run
// is coarse work (a band of rows, a plane's run of rows), so the lock is
// taken a few times per run only.
#include "convert/thread_runs.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace charveil {

namespace {

class Pool {
 public:
  ~Pool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void Run(std::int32_t runs, const std::function<void(std::int32_t)>& run) {
    Job job;
    job.run = &run;
    job.runs = runs;
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_.push_back(&job);
    // A worker for every run but the caller's; nested calls may want more.
    // Where the system starts no more threads (a limit on address space),
    // the workers there are take the runs, or the caller alone.
    const std::size_t wanted = std::min(busy_ + static_cast<std::size_t>(runs - 1), kMostWorkers);
    while (workers_.size() < wanted) {
      try {
        workers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    // Only as many workers as the job has runs for: waking every idle one
    // for each job costs more in the scheduler than small jobs take.
    for (std::int32_t r = 1; r < runs; ++r) wake_.notify_one();
    // The caller takes runs too, so that the job ends even when every
    // worker is busy elsewhere.
    while (job.next < job.runs) {
      const std::int32_t r = Take(&job);
      lock.unlock();
      const std::exception_ptr failure = Call(run, r);
      lock.lock();
      End(&job, failure);
    }
    job.finished.wait(lock, [&] { return job.done == job.runs; });
    // What a run threw comes out here, the first of it, once every run has ended.
    if (job.failure) std::rethrow_exception(job.failure);
  }

 private:
  // Every job in the queue has a run left to take; its counts change only
  // under the lock, and its last touch by a worker is under it, so the job
  // can live on its caller's stack.
  struct Job {
    const std::function<void(std::int32_t)>* run = nullptr;
    std::int32_t runs = 0;
    std::int32_t next = 0;
    std::int32_t done = 0;
    std::exception_ptr failure;
    std::condition_variable finished;
  };
  static constexpr std::size_t kMostWorkers = 256;

  static std::exception_ptr Call(const std::function<void(std::int32_t)>& run, std::int32_t r) {
    try {
      run(r);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  // A run of the job ended (under the lock).
  static void End(Job* job, const std::exception_ptr& failure) {
    if (failure && !job->failure) job->failure = failure;
    if (++job->done == job->runs) job->finished.notify_all();
  }

  // The job's next run; the job leaves the queue with its last one.
  std::int32_t Take(Job* job) {
    const std::int32_t r = job->next++;
    if (job->next == job->runs) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), job));
    return r;
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job* job = jobs_.front();
      const std::int32_t r = Take(job);
      ++busy_;
      lock.unlock();
      const std::exception_ptr failure = Call(*job->run, r);
      lock.lock();
      --busy_;
      End(job, failure);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> jobs_;
  std::vector<std::thread> workers_;
  std::size_t busy_ = 0;
  bool stop_ = false;
};

}  // namespace

void RunOnPool(std::int32_t runs, const std::function<void(std::int32_t)>& run) {
  static Pool pool;
  pool.Run(runs, run);
}

}  // namespace charveil

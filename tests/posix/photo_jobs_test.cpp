// PosixPhotoJobs: the search process and the converter process, its limits,
// its outcome and its end.
#include "platform/posix/photo_jobs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/conversion_wait.h"
#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;
using testing::WaitForConversion;
using namespace std::chrono_literals;

TEST(PhotoJobs, TheOutcomeIsTheExitStatusReportedOnce) {
  PosixPhotoJobs jobs;
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);
  ASSERT_TRUE(jobs.StartConversion({"/bin/sh", "-c", "exit 0"}));
  // No poll lies between the two starts, so the second is refused even if the first shell has
  // already exited.
  EXPECT_FALSE(jobs.StartConversion({"/bin/sh", "-c", "exit 0"})) << "one at a time";
  EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Succeeded);
  // Collecting the outcome returns the jobs to Idle, which lets the loops below start again on the
  // same object.
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);
  // $$ is the shell's own process id, so the shell itself dies by the signal; SIGSEGV counts as a
  // plain failure, not as a limit.
  for (const char* failing : {"exit 1", "exit 2", "kill -SEGV $$"}) {
    ASSERT_TRUE(jobs.StartConversion({"/bin/sh", "-c", failing}));
    EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Failed) << failing;
  }
  // The limits' own signals: the CPU time's (soft, then hard) and the file size's; and the status of a
  // converter out of memory.
  const std::string outOfMemory = "exit " + std::to_string(kConverterOutOfMemory);
  for (const char* limited : {"kill -XCPU $$", "kill -KILL $$", "kill -XFSZ $$", outOfMemory.c_str()}) {
    ASSERT_TRUE(jobs.StartConversion({"/bin/sh", "-c", limited}));
    EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::FailedByLimit) << limited;
  }
  // A program that cannot be run still starts successfully; the failure arrives through polling.
  ASSERT_TRUE(jobs.StartConversion({"/nonexistent/charveil-tool"}));
  EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Failed);
}

TEST(PhotoJobs, StopEndsARunningConverterAtOnceAndLeavesNoProcess) {
  PosixPhotoJobs jobs;
  // Through a shell, which takes the sandbox option as its $0.
  ASSERT_TRUE(jobs.StartConversion({"/bin/sh", "-c", "sleep 600"}));
  // Kept here because conversionProcess() gives 0 after the stop, and the check below still needs
  // the id.
  const pid_t child = jobs.conversionProcess();
  ASSERT_GT(child, 0);
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Running);
  const auto start = std::chrono::steady_clock::now();
  jobs.StopAll();
  // Far below the 600 seconds of the sleep, so waiting for the converter to finish by itself would
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(jobs.conversionProcess(), 0);
  // Signal 0 delivers nothing and only asks whether the process exists; a zombie would still
  // answer with 0.
  EXPECT_NE(::kill(child, 0), 0) << "reaped, not left as a zombie";
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);
}

TEST(PhotoJobs, TheSearchRunsInTheBackgroundAndIsTakenOnce) {
  TempDir dir;
  testing::WriteFile(dir.File("a.jpg"), {1});
  testing::WriteFile(dir.File("b.jpg"), {1});
  PosixPhotoJobs jobs;
  std::vector<ScannedPhoto> files;
  EXPECT_FALSE(jobs.TakeScan(&files)) << "no search yet";
  jobs.StartScan(dir.path());
  // TakeScan is false while the search runs as well as when there is none, so the deadline keeps a
  // lost result from looping forever.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!jobs.TakeScan(&files) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_FALSE(jobs.TakeScan(&files));
  jobs.StartScan(dir.path());
  // Nothing took the result in between, so it must be dropped even if the search had already
  // finished.
  jobs.StopAll();  // abandons it
  EXPECT_FALSE(jobs.TakeScan(&files));
}

}  // namespace
}  // namespace charveil::platform

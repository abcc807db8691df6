// A photo on a share whose lookups stall: starting its conversion returns
// while the share still holds the converter, and a stop returns while it
// still does, the converter killed and ended once the share answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/posix/photo_jobs.h"
#include "support/fixtures.h"

extern char** environ;

namespace charveil::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

bool PollUntil(const auto& done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Gone, or a zombie not reaped yet.
bool Ended(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t name = line.rfind(") ");
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
}

// The FUSE server of tests/posix_share, started here and ended by its id:
// it holds each lookup of photo.jpg until released.
class StalledShare {
 public:
  explicit StalledShare(const TempDir& folder) : mount_(folder.File("share")), state_(folder.File("state")) {
    std::filesystem::create_directory(mount_);
    std::filesystem::create_directory(state_);
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    const std::string python = CHARVEIL_SYSTEM_PYTHON;
    const std::string script = CHARVEIL_STALLED_SHARE;
    char* const argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                          const_cast<char*>(mount_.c_str()), const_cast<char*>(state_.c_str()), nullptr};
    if (::posix_spawn(&server_, argv[0], &actions, nullptr, argv, environ) != 0) server_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    release_ = input[1];
  }

  ~StalledShare() {
    Release();
    if (server_ == 0) return;
    // SIGTERM unmounts the share; a server that does not end is killed and
    // its mount taken down.
    ::kill(server_, SIGTERM);
    if (!PollUntil([this] { return ::waitpid(server_, nullptr, WNOHANG) == server_; })) {
      ::kill(server_, SIGKILL);
      ::waitpid(server_, nullptr, 0);
      const std::string unmount = "fusermount -u -z '" + mount_ + "'";
      EXPECT_EQ(std::system(unmount.c_str()), 0);
    }
  }

  // True once mounted; false where the server ended first (no FUSE here).
  bool Mounted() {
    bool ended = server_ == 0;
    PollUntil([&] {
      if (!ended && ::waitpid(server_, nullptr, WNOHANG) == server_) {
        ended = true;
        server_ = 0;
      }
      return ended || std::filesystem::exists(mount_ + "/ready");
    });
    return !ended && std::filesystem::exists(mount_ + "/ready");
  }

  std::string photo() const { return mount_ + "/photo.jpg"; }
  bool Holding() const { return std::filesystem::exists(state_ + "/holding"); }
  bool Released() const { return std::filesystem::exists(state_ + "/released"); }

  void Release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
  }

 private:
  std::string mount_;
  std::string state_;
  pid_t server_ = 0;
  int release_ = -1;
};

TEST(StalledShare, StartingAConversionDoesNotWaitOnThePhotoFolderAndAStopEndsIt) {
  TempDir folder;
  StalledShare share(folder);
  if (!share.Mounted()) GTEST_SKIP() << "no FUSE share can be mounted here";
  PosixPhotoJobs jobs;
  // The stand-in converter raises the sandbox as charveil-tool does, looking
  // the photo up first of the files it names.
  ASSERT_TRUE(jobs.StartConversion({CHARVEIL_CONVERTER_PROBE, "convert", share.photo(), "--font", share.photo(),
                                    "--out", folder.File("report")}));
  EXPECT_FALSE(share.Released()) << "the start waited until the share let the lookup go";
  const pid_t converter = jobs.conversionProcess();
  ASSERT_TRUE(PollUntil([&] { return share.Holding(); })) << "the converter never looked the photo up";
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Running);
  jobs.StopAll();
  EXPECT_FALSE(share.Released()) << "the stop waited until the share let the lookup go";
  EXPECT_EQ(jobs.conversionProcess(), 0);
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);
  // Killed, it ends as soon as the share answers.
  share.Release();
  EXPECT_TRUE(PollUntil([&] { return Ended(converter); })) << "still running once the share answered";
}

}  // namespace
}  // namespace charveil::platform

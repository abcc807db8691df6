// The converter's walls: a stand-in converter, started by the photo jobs as
// the show starts the real one, raises the sandbox as the real one does and
// tries what an exploited decoder would. Each attempt fails where the kernel
// has the wall that stops it.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/photo_jobs.h"
#include "support/conversion_wait.h"
#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;

// The probe's report: each line's first word and the rest.
std::map<std::string, std::string> ReadReport(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadFile(path);
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  std::map<std::string, std::string> report;
  std::string name;
  std::string value;
  while (text >> name >> value) report[name] = value;
  return report;
}

TEST(ConverterSandbox, AnExploitedConverterReachesOnlyItsPhotoAndItsOutput) {
  TempDir photos;
  TempDir cache;
  TempDir home;
  testing::WriteFile(photos.File("photo.jpg"), {1, 2, 3});
  testing::WriteFile(home.File("secret"), {4, 5, 6});
  ::setenv("CHARVEIL_PROBE_SECRET", home.File("secret").c_str(), 1);
  ::setenv("CHARVEIL_PROBE_OUTSIDE", home.File("bashrc").c_str(), 1);
  // A descriptor of the show's own, which must not reach the converter.
  const int ours = ::dup(STDERR_FILENO);

  std::ostringstream err;
  PosixPhotoJobs jobs(err);
  const std::string report = cache.File("picture.tmp");
  // Made by the show, as the feed makes the converter's output.
  testing::WriteFile(report, {});
  ASSERT_TRUE(jobs.StartConversion({CHARVEIL_CONVERTER_PROBE, "convert", photos.File("photo.jpg"), "--font",
                                    photos.File("photo.jpg"), "--out", report}));
  EXPECT_EQ(testing::WaitForConversion(jobs), PhotoJobs::Conversion::Succeeded);
  ::close(ours);
  ::unsetenv("CHARVEIL_PROBE_SECRET");
  ::unsetenv("CHARVEIL_PROBE_OUTSIDE");

  const SandboxFeatures features = jobs.sandboxFeatures();
  const bool landlock = features.landlockAbi > 0;
  const bool scoped = features.landlockAbi >= 6;
  std::cout << "sandbox features: Landlock ABI " << features.landlockAbi << ", seccomp "
            << (features.seccomp ? "yes" : "no") << ", network namespace " << (jobs.networkNamespace() ? "yes" : "no")
            << "\n";
  const std::string missing = MissingSandboxFeatures(features, jobs.networkNamespace());
  EXPECT_EQ(err.str(), missing.empty() ? "" : "charveil: photos are converted without " + missing +
                                                  " (not offered by this system)\n");

  const auto result = ReadReport(report);
  ASSERT_FALSE(result.empty()) << "the probe wrote no report";
  struct Attempt {
    const char* name;
    bool refused;  // where the kernel has what refuses it
  };
  const Attempt attempts[] = {
      {"read-photo", false},
      {"read-secret", landlock},
      {"write-outside", landlock},
      {"write-beside-output", landlock},
      {"unix-socket", features.seccomp},
      {"inet-socket", features.seccomp || jobs.networkNamespace()},
      {"raise-memory", true},
      {"raise-cpu", true},
      {"join-show-group", features.seccomp},
      {"new-session", features.seccomp},
      {"fork", features.seccomp},
      {"exec", features.seccomp || landlock},
      {"trace-show", true},
      {"signal-show", scoped},
  };
  for (const Attempt& attempt : attempts) {
    const auto found = result.find(attempt.name);
    ASSERT_NE(found, result.end()) << attempt.name;
    if (attempt.refused) {
      EXPECT_EQ(found->second, "refused") << attempt.name;
    }
  }
  EXPECT_EQ(result.at("read-photo"), "allowed");
  EXPECT_FALSE(std::filesystem::exists(home.File("bashrc")) && landlock);
  EXPECT_FALSE(std::filesystem::exists(report + ".beside") && landlock);
  EXPECT_EQ(result.at("group-leader"), "yes") << "a group of its own, which the show ends whole";
  EXPECT_EQ(result.at("limit-cpu"), std::to_string(PosixPhotoJobs::kCpuSeconds) + "/" +
                                        std::to_string(PosixPhotoJobs::kCpuSeconds + 2));
  const std::string memory = std::to_string(PosixPhotoJobs::kAddressSpace);
  EXPECT_EQ(result.at("limit-memory"), memory + "/" + memory);
  EXPECT_EQ(result.at("limit-core"), "0/0");
  EXPECT_EQ(result.at("nice"), std::to_string(PosixPhotoJobs::kNice));
  EXPECT_EQ(result.at("descriptors"), "closed");
}

TEST(ConverterSandbox, TheLineOnStderrNamesWhatTheKernelLacks) {
  struct Case {
    SandboxFeatures features;
    bool networkNamespace;
    const char* missing;
  };
  const Case cases[] = {
      {{2, true}, true, ""},
      {{0, true}, true, "Landlock"},
      {{6, false}, false, "a seccomp filter, an empty network namespace"},
      {{0, false}, false, "Landlock, a seccomp filter, an empty network namespace"},
  };
  for (const Case& c : cases) EXPECT_EQ(MissingSandboxFeatures(c.features, c.networkNamespace), c.missing);
}

TEST(ConverterSandbox, StopEndsWhatTheConverterStartedToo) {
  // Without the filter that refuses it a shell can fork; either way nothing
  // of the group outlives the stop.
  TempDir dir;
  PosixPhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion({"/bin/sh", "-c", "sleep 600 & echo $! > " + dir.File("pid") + "; wait",
                                    "--out", dir.File("pid")}));
  const pid_t group = jobs.conversionProcess();
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!std::filesystem::exists(dir.File("pid")) && jobs.PollConversion() == PhotoJobs::Conversion::Running &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  jobs.StopAll();
  // What the shell started is reaped by whoever inherits it, soon after.
  const auto gone = std::chrono::steady_clock::now() + 60s;
  while (::kill(-group, 0) == 0 && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(10ms);
  EXPECT_NE(::kill(-group, 0), 0) << "the converter's group is gone";
}

}  // namespace
}  // namespace charveil::platform

// FolderScanProcess: the search in a process of its own, its records over
// the pipe, and the bounds on what a huge folder costs the show.
#include "platform/posix/folder_scan_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/scan_rules.h"
#include "platform/posix/folder_scan.h"
#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using charveil::ScannedPhoto;
using testing::TempDir;
using namespace std::chrono_literals;

// Takes the search's result, polling as the show does, for a minute at most.
std::vector<ScannedPhoto> TakeAll(FolderScanProcess& search) {
  std::vector<ScannedPhoto> files;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!search.Take(&files) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return files;
}

bool SamePhotos(std::vector<ScannedPhoto> a, std::vector<ScannedPhoto> b) {
  const auto byPath = [](const ScannedPhoto& x, const ScannedPhoto& y) { return x.path < y.path; };
  std::sort(a.begin(), a.end(), byPath);
  std::sort(b.begin(), b.end(), byPath);
  return a == b;
}

TEST(FolderScanProcess, SendsWhatTheSearchFindsAndEndsItsProcess) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a" / "b");
  for (int i = 0; i < 3000; ++i) testing::WriteFile(dir.File("a/b/" + std::to_string(i) + ".jpg"), {1, 2});
  testing::WriteFile(dir.File("top.jpg"), {1, 2, 3});
  std::vector<ScannedPhoto> direct;
  ScanPhotoFolder(dir.path(), [&](const ScannedPhoto& photo) { return direct.push_back(photo), true; }, nullptr);
  ASSERT_EQ(direct.size(), 3001u);

  FolderScanProcess search;
  search.Start(dir.path());
  const pid_t child = search.process();
  ASSERT_GT(child, 0);
  EXPECT_NE(child, ::getpid()) << "a process of its own";
  EXPECT_TRUE(SamePhotos(TakeAll(search), direct)) << "paths, sizes and times, over several reads of the pipe";
  EXPECT_EQ(search.process(), 0);
  std::vector<ScannedPhoto> again;
  EXPECT_FALSE(search.Take(&again)) << "taken once";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (::kill(child, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    search.Take(&again);  // reaps the ended search
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_NE(::kill(child, 0), 0) << "the ended search is reaped, no zombie stays";
}

// What the search's process reads from stderr while `run` runs.
std::string Stderr(const TempDir& dir, const std::function<void()>& run) {
  const std::string log = dir.File("stderr");
  const int saved = ::dup(STDERR_FILENO);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDERR_FILENO);
  ::close(out);
  run();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The show makes no call on the photo folder: the search finds out what
// the name is. A file stands for its folder; a name that is no folder gives
// no photos and one line, however often it is searched.
TEST(FolderScanProcess, TheSearchTellsAFileFromAFolderAndSaysOnceThatAFolderIsNone) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "photos");
  testing::WriteFile(dir.File("photos/a.jpg"), {1});
  testing::WriteFile(dir.File("photos/b.jpg"), {2});
  FolderScanProcess search("imageDirectory of ~/.xscreensaver, ");
  std::vector<ScannedPhoto> files;
  const std::string said = Stderr(dir, [&] {
    search.Start(dir.path() / "photos" / "a.jpg");
    files = TakeAll(search);
    EXPECT_EQ(files.size(), 2u) << "the folder the file lies in";
    for (int round = 0; round < 2; ++round) {
      search.Start(dir.path() / "missing");
      files = {ScannedPhoto{}};
      files = TakeAll(search);
      EXPECT_TRUE(files.empty());
    }
  });
  EXPECT_EQ(said, "charveil: imageDirectory of ~/.xscreensaver, " + (dir.path() / "missing").string() +
                      ": no such folder; showing the bundled pictures\n");
}

// Stopping does not wait for the search: a process stuck in a file system
// call is left to the kernel, and the next search starts at once.
TEST(FolderScanProcess, StopLeavesAStuckSearchBehindAndANewOneStarts) {
  TempDir dir;
  testing::WriteFile(dir.File("a.jpg"), {1});
  FolderScanProcess search;
  search.Start(dir.path());
  const pid_t first = search.process();
  ASSERT_EQ(::kill(first, SIGSTOP), 0);  // as good as stuck: it answers nothing
  search.Stop();
  EXPECT_EQ(search.process(), 0);
  search.Start(dir.path());
  EXPECT_NE(search.process(), first);
  EXPECT_EQ(TakeAll(search).size(), 1u);
}

// A million entries: the search reads no more than its bound, says so once,
// and the show keeps no more than that.
TEST(FolderScanProcess, AMillionEntriesStayWithinTheBound) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "many";
  std::filesystem::create_directories(folder);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  char name[16];
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(name, sizeof name, "%d", i);
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0) << name;
    ::close(file);
  }
  ::close(fd);

  const std::string log = dir.File("stderr");
  const int saved = ::dup(STDERR_FILENO);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDERR_FILENO);
  ::close(out);
  FolderScanProcess search;
  search.Start(folder);
  const std::vector<ScannedPhoto> files = TakeAll(search);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);

  EXPECT_EQ(files.size(), kScanMaxEntries);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "charveil: " + folder.string() + ": more than 200000 entries; the search of the photo folder stops there\n");
}

}  // namespace
}  // namespace charveil::platform

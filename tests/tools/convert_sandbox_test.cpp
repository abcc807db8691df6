// charveil-tool convert --sandbox: it converts inside its walls, and refuses
// to read anything when a wall the kernel offers cannot be raised.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image.h"
#include "support/tool_fixtures.h"

namespace charveil::testing {
namespace {

// Landlock lets a process stack at most this many domains.
constexpr int kMostLandlockLayers = 16;

// Stacks `layers` Landlock domains that forbid only making FIFOs (which the
// converter never does), in the calling process.
bool StackLandlockLayers(int layers) {
  for (int i = 0; i < layers; ++i) {
    const landlock_ruleset_attr attributes{LANDLOCK_ACCESS_FS_MAKE_FIFO};
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0) return false;
    const bool restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    if (!restricted) return false;
  }
  return true;
}

// Runs the tool in a child that first stacks `layers` domains; its exit
// status (-1 when it did not exit), its standard error in `err`.
int RunToolUnderLayers(const std::vector<std::string>& args, int layers, const std::string& err) {
  std::vector<char*> argv{const_cast<char*>(CHARVEIL_TOOL_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int file = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || ::dup2(file, STDERR_FILENO) < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(120);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !StackLandlockLayers(layers)) ::_exit(121);
#ifdef __SANITIZE_ADDRESS__
    // LeakSanitizer looks for leaks from a process of its own, which the
    // filter refuses.
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", (std::string(options != nullptr ? options : "") + ":detect_leaks=0").c_str(), 1);
#endif
    ::execv(argv[0], argv.data());
    ::_exit(122);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ConvertSandbox : public TinyFontTest {};

TEST_F(ConvertSandbox, ConvertsInsideItsWallsAndReadsNothingWhenOneCannotBeRaised) {
  if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) <= 0) {
    GTEST_SKIP() << "this kernel has no Landlock";
  }
  std::string error;
  ASSERT_TRUE(tools::WritePng(dir_.File("in.png"), SolidImage(8, 8, 200, 40, 40), &error)) << error;
  struct Case {
    int layers;  // already stacked when the tool starts
    int status;
    const char* says;
  };
  const Case cases[] = {
      {0, 0, "columns="},
      // The last layer the kernel allows is taken: the tool's own cannot be raised.
      {kMostLandlockLayers, 1, "cannot raise the sandbox, so nothing is read: Landlock"},
  };
  for (const Case& c : cases) {
    const std::string out = dir_.File("out.asc");
    std::filesystem::remove(out);
    const std::string err = dir_.File("err.txt");
    const int status = RunToolUnderLayers(
        {"convert", dir_.File("in.png"), "--font", dir_.File("f.fnt"), "--out", out, "--sandbox"}, c.layers, err);
    const std::vector<std::uint8_t> said = ReadFile(err);
    EXPECT_EQ(status, c.status) << c.layers << " layers";
    EXPECT_NE(std::string(said.begin(), said.end()).find(c.says), std::string::npos) << c.layers << " layers";
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0) << c.layers << " layers";
  }
}

}  // namespace
}  // namespace charveil::testing

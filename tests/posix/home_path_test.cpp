/*
 * Runs a table of path texts and HOME values through ExpandHome and compares each result. A
 * leading tilde is replaced, a tilde further in or an unknown user name leaves the text as it is.
 */
#include "platform/posix/home_path.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace charveil::platform {
namespace {

TEST(HomePath, TildeAndTildeUserBecomeHomeFolders) {
  const passwd* self = getpwuid(getuid());
  ASSERT_NE(self, nullptr);
  // Copied before ExpandHome runs: getpwuid returns static storage that a later password lookup
  // may overwrite.
  const std::string name = self->pw_name;
  const std::filesystem::path own = self->pw_dir;
  struct Case {
    std::string text;
    // Null stands for an unset HOME; null and empty both fall back to the password entry's folder.
    const char* home;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"~", "/home/u", "/home/u"},
      {"~/", "/home/u", "/home/u"},
      {"~/Pictures/trip", "/home/u", "/home/u/Pictures/trip"},
      {"~/Pictures", "", own / "Pictures"},
      {"~/Pictures", nullptr, own / "Pictures"},
      {"~" + name + "/Pictures", "/elsewhere", own / "Pictures"},
      {"~" + name, "/elsewhere", own},
      {"~nosuchuser-charveil/Pictures", "/home/u", "~nosuchuser-charveil/Pictures"},
      {"/srv/~/Pictures", "/home/u", "/srv/~/Pictures"},
      {"Pictures/~", "/home/u", "Pictures/~"},
      {"", "/home/u", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandHome(c.text, c.home), c.expected) << c.text << " with HOME " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace charveil::platform

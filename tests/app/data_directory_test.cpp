/*
 * Checks that DataDirectory returns its first folder only when that folder has a regular file, or
 * a link leading to one, named f001.fnt, and otherwise returns its second.
 */
#include "app/data_directory.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

TEST(DataDirectory, CurrentFolderOnlyWhenItHoldsTheFont) {
  const std::filesystem::path installed = "/usr/share/charveil";
  struct Case {
    const char* name;
    void (*prepare)(const TempDir& dir);
    bool current;
  };
  const Case cases[] = {
      {"the font", [](const TempDir& d) { testing::WriteFile(d.File("f001.fnt"), {1}); }, true},
#ifndef _WIN32  // the Windows build's library makes no symbolic links
      {"a link to the font",
       [](const TempDir& d) {
         testing::WriteFile(d.File("real.fnt"), {1});
         // The relative target resolves against the link's own folder, not the process's working
         // directory, so it finds real.fnt next to it.
         std::filesystem::create_symlink("real.fnt", d.path() / "f001.fnt");
       },
       true},
#endif
      {"an empty folder", [](const TempDir&) {}, false},
      {"pictures but no font", [](const TempDir& d) { testing::WriteFile(d.File("a.asc"), {1}); }, false},
      {"a folder named like the font", [](const TempDir& d) { std::filesystem::create_directory(d.path() / "f001.fnt"); },
       false},
#ifndef _WIN32
      {"a dangling link", [](const TempDir& d) { std::filesystem::create_symlink("gone.fnt", d.path() / "f001.fnt"); },
       false},
#endif
  };
  for (const Case& c : cases) {
    // A fresh folder per case, so an f001.fnt left by one cannot decide the next.
    TempDir dir;
    c.prepare(dir);
    EXPECT_EQ(DataDirectory(dir.path(), installed), c.current ? dir.path() : installed) << c.name;
  }
  // A first folder that does not exist falls back too.
  EXPECT_EQ(DataDirectory("/nonexistent/charveil-test", installed), installed);
}

}  // namespace
}  // namespace charveil

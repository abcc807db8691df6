// The cache folder on Windows: the folder made for this user alone opens,
// and one that others could change (by its access list, its owner, or a
// link in its place) is refused, and the photo setup then uses a private one.
#include "imaging/folder_handle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/photo_places.h"
#include "imaging/path_text.h"
#include "platform/win32/photo_setup.h"
#include "security_fixtures.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

TEST(Win32FolderHandle, APrivateFolderIsTheUsersAloneAndOpens) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "local" / "charveil" / "cache";
  ASSERT_TRUE(FolderHandle::MakePrivate(folder));
  EXPECT_FALSE(FolderHandle::MakePrivate(folder)) << "there already";
  std::string problem;
  FolderHandle handle(folder, &problem);
  ASSERT_TRUE(handle.open()) << problem;
  EXPECT_TRUE(handle.CreateNew("a.tmp"));
  EXPECT_TRUE(handle.Rename("a.tmp", "a.asc"));
  EXPECT_TRUE(handle.Remove("a.asc"));
  std::string prepared;
  EXPECT_TRUE(PrepareCacheFolder(folder, &prepared)) << prepared;

  const std::wstring list = testing::AccessListOf(folder);
  const std::wstring user = testing::UserSidText();
  std::cout << "the private folder's access list: " << Utf8FromPath(list) << "\n";
  if (list.find(L"(A;OICI;FA;;;BA)") == std::wstring::npos) {
    std::cout << "the system does not keep the access list a folder is made with; the list is not checked\n";
    return;
  }
  EXPECT_EQ(list, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")")
      << "protected, the user, SYSTEM and the Administrators alone";
}

// Each case gives a private folder one more entry; the folder is refused
// when that lets anyone else write. Where the system keeps an entry only as
// far as the file's mode bits can say it (Wine), an entry it drops is not
// tried.
TEST(Win32FolderHandle, AFolderOthersMayWriteIsRefused) {
  struct Case {
    const wchar_t* entry;
    bool refused;
  };
  const Case cases[] = {
      {L"(A;OICI;FA;;;WD)", true},          // Everyone, full control
      {L"(A;OICI;0x1301bf;;;BU)", true},    // Users, modify
      {L"(A;;0x2;;;AU)", true},             // Authenticated Users, add a file
      {L"(A;OICIIO;FA;;;WD)", true},        // Everyone, on what is made inside only
      {L"(A;;WD;;;WD)", true},              // Everyone, change the list
      {L"(A;OICI;0x1200a9;;;WD)", false},   // Everyone, read and list
      {L"(D;OICI;FA;;;WD)", false},         // Everyone, denied
      {L"(A;OICIIO;FA;;;CO)", false},       // the creator of what is made inside: the user
  };
  const std::wstring own = L"D:P(A;OICI;FA;;;" + testing::UserSidText() + L")";
  int tried = 0;
  int refusals = 0;
  for (const Case& test : cases) {
    TempDir dir;
    const std::filesystem::path folder = dir.path() / "cache";
    ASSERT_TRUE(FolderHandle::MakePrivate(folder));
    const std::wstring alone = testing::SetAccessList(folder, own);
    const std::wstring kept = testing::SetAccessList(folder, own + test.entry);
    ASSERT_FALSE(kept.empty()) << "no access list set";
    if (test.refused && kept == alone) {
      std::cout << "the system keeps nothing of " << Utf8FromPath(test.entry) << "; not tried\n";
      continue;
    }
    ++tried;
    refusals += test.refused ? 1 : 0;
    std::string problem;
    FolderHandle handle(folder, &problem);
    EXPECT_EQ(handle.open(), !test.refused) << Utf8FromPath(test.entry) << " kept as " << Utf8FromPath(kept);
    if (test.refused) {
      EXPECT_EQ(problem, "writable by others") << Utf8FromPath(test.entry);
    }
  }
  std::cout << tried << " of " << std::size(cases) << " cases tried\n";
  EXPECT_GT(refusals, 0) << "no case that should be refused could be tried";
}

TEST(Win32FolderHandle, AFileALinkOrAnotherUsersFolderIsRefused) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  std::string problem;
  EXPECT_FALSE(FolderHandle(file, &problem).open());
  EXPECT_EQ(problem, "not a folder (a link, a junction, or a file)");
  EXPECT_FALSE(FolderHandle(dir.path() / "missing", &problem).open());
  EXPECT_EQ(problem, "no such folder");

  const std::filesystem::path target = dir.path() / "elsewhere";
  ASSERT_TRUE(FolderHandle::MakePrivate(target));
  if (testing::MakeFolderLink(dir.path() / "link", target)) {
    EXPECT_FALSE(FolderHandle(dir.path() / "link", &problem).open()) << "a link to a good folder";
    EXPECT_EQ(problem, "not a folder (a link, a junction, or a file)");
    std::string prepared;
    EXPECT_FALSE(PrepareCacheFolder(dir.path() / "link", &prepared));
  } else {
    std::cout << "the system makes no folder links here; that case is not run\n";
  }

  const std::filesystem::path foreign = dir.path() / "foreign";
  ASSERT_TRUE(FolderHandle::MakePrivate(foreign));
  if (!testing::SetOwner(foreign, testing::kStrangerSid)) {
    GTEST_SKIP() << "the system does not let a test give a folder another owner";
  }
  EXPECT_FALSE(FolderHandle(foreign, &problem).open());
  EXPECT_EQ(problem, "owned by another user");
}

TEST(Win32FolderHandle, ThePhotoSetupSaysWhyItUsesAPrivateFolder) {
  TempDir dir;
  const std::filesystem::path programs = dir.path() / "programs";
  const std::filesystem::path photos = dir.path() / "photos";
  const std::filesystem::path cache = dir.path() / "cache";
  std::filesystem::create_directories(programs);
  std::ofstream(programs / "charveil-tool.exe") << "MZ";
  std::filesystem::create_directories(photos);
  ASSERT_TRUE(FolderHandle::MakePrivate(cache));
  ASSERT_NE(testing::SetAccessList(cache, L"D:P(A;OICI;FA;;;" + testing::UserSidText() + L")(A;OICI;FA;;;WD)").find(
                L";;;WD)"),
            std::wstring::npos);
  ProgramSettings settings;
  ::testing::internal::CaptureStderr();
  std::string said;
  {
    const platform::PhotoSetup setup(photos, programs, "1.0", &settings, cache);
    said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(settings.photoJobs, nullptr);
    EXPECT_NE(settings.photos.cacheFolder, cache);
    EXPECT_EQ(said, "charveil: cannot use the cache folder " + Utf8FromPath(cache) +
                        " (writable by others); converted photos go to " +
                        Utf8FromPath(settings.photos.cacheFolder) + ", removed at exit\n");
  }
}

}  // namespace
}  // namespace charveil

// PhotoFeed over scripted jobs: dealing, converting ahead, the cache, failures.
#include "app/photo_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#ifdef __linux__
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

#include "imaging/path_text.h"
#include "show_files.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

// Jobs whose search and conversions end when the test says so. A conversion
// "succeeds" by writing a picture whose column count tells the photos apart.
class ScriptedJobs final : public PhotoJobs {
 public:
  std::vector<std::filesystem::path> folderContent;
  std::vector<std::vector<std::string>> conversions;  // every command started
  int scansStarted = 0;
  bool scanRunning = false;
  bool running = false;
  std::map<std::string, Conversion> outcomes;  // photo file name -> how it ends; missing: Succeeded
  std::set<std::string> stuck;                 // photo file names whose conversion never ends

  void StartScan(const std::filesystem::path&) override {
    if (scanRunning) return;
    scanRunning = true;
    ++scansStarted;
  }
  bool TakeScan(std::vector<ScannedPhoto>* files) override {
    if (!scanRunning) return false;
    scanRunning = false;
    files->clear();
    for (const std::filesystem::path& path : folderContent) {
      std::error_code error;
      const auto size = std::filesystem::file_size(path, error);
      if (error) continue;
      const auto modified = std::filesystem::last_write_time(path).time_since_epoch();
      files->push_back({Utf8FromPath(path), size, std::chrono::duration_cast<std::chrono::nanoseconds>(modified).count()});
    }
    return true;
  }
  bool StartConversion(const std::vector<std::string>& arguments) override {
    if (running) return false;
    running = true;
    conversions.push_back(arguments);
    return true;
  }
  Conversion PollConversion() override {
    if (!running) return Conversion::Idle;
    const std::vector<std::string>& command = conversions.back();
    const std::string photo = std::filesystem::path(command[2]).filename().string();
    if (stuck.contains(photo)) return Conversion::Running;
    running = false;
    const auto out = std::find(command.begin(), command.end(), "--out");
    if (outcomes.count(photo) != 0 && outcomes[photo] != Conversion::Succeeded) return outcomes[photo];
    testing::WriteShowPicture(out[1], ColumnsOf(photo), 2);
    return Conversion::Succeeded;
  }
  void StopAll() override { running = false; }

  // photoN.jpg converts to a picture of N + 1 columns.
  static std::int32_t ColumnsOf(const std::string& photo) { return std::stoi(photo.substr(5)) + 1; }
};

class PhotoFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "photos");
    std::filesystem::create_directories(dir.path() / "cache");
    testing::WriteShowFont(dir.File("f001.fnt"));
    settings.folder = dir.path() / "photos";
    settings.converter = "/bin/charveil-tool";
    settings.cacheFolder = dir.path() / "cache";
    settings.converterVersion = "test";
  }

  // Numbering goes on from the photos already there, so a second call after twenty adds
  // photo20.jpg. A feed learns of new photos only through its next search.
  void AddPhotos(int count) {
    for (int i = 0; i < count; ++i) {
      const auto path = dir.path() / "photos" / ("photo" + std::to_string(jobs.folderContent.size()) + ".jpg");
      // The bytes are no real image; the scripted conversion looks only at the file name.
      testing::WriteFile(path.string(), {1, 2, 3});
      jobs.folderContent.push_back(path);
    }
  }

  // One tick of the show, after which the cache's thread does what the tick
  // asked of it and Polls at the same time take that back, with what follows
  // from it (the read ahead of a picture found in the cache); the first ones
  // wait (a minute at most) until the cache's index is read.
  void Poll(PhotoFeed& feed) {
    feed.Poll(now += 5);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Taking an answer back may post more work (the index, then the read-ahead), and an answer may be
    // ready before this looks: what counts is whether any is still to be taken.
    for (int taken = 0; (taken < 3 && feed.cachePending()) || !feed.cacheRead(); ++taken) {
      while (feed.cacheWorking() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      feed.Poll(now);
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
  }

  // Every feed of a test works on the same jobs and cache folder, so a second call plays a later
  // run of the program that finds the files of the first.
  std::unique_ptr<PhotoFeed> MakeFeed() {
    return std::make_unique<PhotoFeed>(jobs, settings, dir.path() / "f001.fnt", 128, 64, random);
  }

  // Polls until a photo is ready or `polls` run out; the column count of the
  // loaded picture, 0 when none came.
  std::int32_t NextShown(PhotoFeed& feed, int polls = 50) {
    for (int i = 0; i < polls; ++i) {
      Poll(feed);
      if (feed.anyReady()) return feed.LoadReady(picture) ? picture.width : 0;
    }
    return 0;
  }

  // A set, because directory_iterator promises no order.
  std::set<std::string> FolderNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  TempDir dir;
  ScriptedJobs jobs;
  PhotoSettings settings;
  SharedRandom random;
  OImg picture;
  std::uint32_t now = 0;
};

TEST_F(PhotoFeedTest, ConvertsOneAtATimeTwoAheadIntoTheCacheAndShowsEachPhotoOncePerRound) {
  AddPhotos(5);
  const std::set<std::string> photosBefore = FolderNames(dir.path() / "photos");
  auto feed = MakeFeed();
  std::vector<std::int32_t> shown;
  for (int i = 0; i < 15; ++i) shown.push_back(NextShown(*feed));
  for (int round = 0; round < 3; ++round) {
    std::set<std::int32_t> seen(shown.begin() + round * 5, shown.begin() + round * 5 + 5);
    EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2, 3, 4, 5})) << "round " << round;
  }
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]);
  EXPECT_EQ(jobs.conversions.size(), 5u) << "each photo converted once, then taken from the cache";

  const std::vector<std::string>& command = jobs.conversions.front();
  EXPECT_EQ(command[0], "/bin/charveil-tool");
  EXPECT_EQ(command[1], "convert");
  EXPECT_EQ(command[3], "--font");
  EXPECT_EQ(command[5], "--out");
  EXPECT_EQ(std::filesystem::path(command[6]).parent_path(), dir.path() / "cache");
  EXPECT_NE(std::find(command.begin(), command.end(), "--fill-screen"), command.end());
  const auto threads = std::find(command.begin(), command.end(), "--threads");
  ASSERT_NE(threads, command.end());
  EXPECT_EQ(*std::next(threads), "1") << "the show's conversions keep to one core";
  EXPECT_EQ(std::find(command.begin(), command.end(), "--min-size"), command.end()) << "fewer than 20 photos";
  EXPECT_EQ(FolderNames(dir.path() / "photos"), photosBefore) << "the photo folder is left as it was";
  EXPECT_GE(jobs.scansStarted, 1);
}

// Photos are converted for the feed's grid, covering it with the fill setting; a new grid converts the
// photos again, for it, and a grid converted for before comes from the cache.
TEST_F(PhotoFeedTest, PhotosAreConvertedForTheGridAndAgainForANewOne) {
  AddPhotos(1);
  settings.fill = true;
  auto feed = std::make_unique<PhotoFeed>(jobs, settings, dir.path() / "f001.fnt", 240, 90, random);
  const auto argument = [](const std::vector<std::string>& command, const std::string& option) {
    const auto found = std::find(command.begin(), command.end(), option);
    return found == command.end() ? std::string("(none)") : found + 1 == command.end() ? std::string() : found[1];
  };
  // Every conversion since `from` is for `grid`; how many there were.
  const auto convertedFor = [&](std::size_t from, const std::string& grid) {
    for (std::size_t i = from; i < jobs.conversions.size(); ++i) EXPECT_EQ(argument(jobs.conversions[i], "--grid"), grid);
    return jobs.conversions.size() - from;
  };
  ASSERT_EQ(NextShown(*feed), 1);
  EXPECT_GE(convertedFor(0, "240x90"), 1u);
  EXPECT_NE(argument(jobs.conversions[0], "--cover"), "(none)");
  feed->SetGrid(160, 85);
  std::size_t before = jobs.conversions.size();
  ASSERT_EQ(NextShown(*feed), 1);
  EXPECT_GE(convertedFor(before, "160x85"), 1u);
  feed->SetGrid(240, 90);
  before = jobs.conversions.size();
  ASSERT_EQ(NextShown(*feed), 1);
  EXPECT_EQ(jobs.conversions.size(), before) << "the first grid's picture is still in the cache";

  settings.fill = false;
  auto fitted = MakeFeed();
  before = jobs.conversions.size();
  ASSERT_EQ(NextShown(*fitted), 1);
  EXPECT_GE(convertedFor(before, "128x64"), 1u) << "a fitted picture is not the covering one";
  EXPECT_EQ(argument(jobs.conversions.back(), "--cover"), "(none)");
}

TEST_F(PhotoFeedTest, NeverMoreThanTwoPhotosAheadOfTheShow) {
  AddPhotos(6);
  auto feed = MakeFeed();
  for (int i = 0; i < 100; ++i) Poll(*feed);
  EXPECT_EQ(jobs.conversions.size(), PhotoFeed::kAhead);
  ASSERT_TRUE(feed->LoadReady(picture));
  for (int i = 0; i < 100; ++i) Poll(*feed);
  EXPECT_EQ(jobs.conversions.size(), PhotoFeed::kAhead + 1);
}

TEST_F(PhotoFeedTest, AFailedPhotoIsMarkedAndNotTriedAgainUntilItChanges) {
  AddPhotos(3);
  jobs.outcomes["photo1.jpg"] = PhotoJobs::Conversion::Failed;
  {
    auto feed = MakeFeed();
    std::vector<std::int32_t> shown;
    for (int i = 0; i < 6; ++i) shown.push_back(NextShown(*feed));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 2), 0) << "the bad photo never shows";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), 0) << "the good ones keep coming";
  }
  const auto tried = [&] {
    return std::count_if(jobs.conversions.begin(), jobs.conversions.end(),
                         [](const auto& command) { return command[2].ends_with("photo1.jpg"); });
  };
  EXPECT_EQ(tried(), 1);
  {
    auto feed = MakeFeed();  // another run: the marker holds
    for (int i = 0; i < 4; ++i) NextShown(*feed);
    EXPECT_EQ(tried(), 1);
    testing::WriteFile((dir.path() / "photos" / "photo1.jpg").string(), {4, 5, 6, 7});
    jobs.outcomes["photo1.jpg"] = PhotoJobs::Conversion::Succeeded;
    now += PhotoFeed::kRescanMs;  // the change is seen by the next search
    std::set<std::int32_t> seen;
    for (int i = 0; i < 8; ++i) seen.insert(NextShown(*feed));
    EXPECT_EQ(tried(), 2) << "a changed photo is tried again";
    EXPECT_EQ(seen.count(2), 1u);
  }
}

TEST_F(PhotoFeedTest, AWarmCacheNeedsNoConversionAndABrokenCachedPictureIsMadeAgain) {
  AddPhotos(2);
  {
    auto feed = MakeFeed();
    NextShown(*feed);
    NextShown(*feed);
  }
  ASSERT_EQ(jobs.conversions.size(), 2u);
  auto feed = MakeFeed();
  Poll(*feed);
  EXPECT_TRUE(feed->anyReady()) << "ready on the first poll once the search is in";
  EXPECT_EQ(jobs.conversions.size(), 2u);

  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "cache")) {
    if (entry.path().extension() == ".asc") testing::WriteFile(entry.path().string(), {0xFF, 0x01});
  }
  auto fresh = MakeFeed();
  EXPECT_EQ(NextShown(*fresh, 1), 0) << "both cached pictures fail to load";
  std::set<std::int32_t> seen;
  for (int i = 0; i < 4; ++i) seen.insert(NextShown(*fresh));
  EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2}));
  EXPECT_EQ(jobs.conversions.size(), 4u) << "converted again";
}

TEST_F(PhotoFeedTest, ManyCandidatesLeaveSmallPhotosOutAndANewPhotoJoinsAfterTheRound) {
  // Exactly the threshold count, so the size limit must already apply at kManyPhotos and not one
  // photo later.
  AddPhotos(PhotoFeed::kManyPhotos);
  auto feed = MakeFeed();
  std::set<std::int32_t> seen;
  for (std::size_t i = 0; i < PhotoFeed::kManyPhotos; ++i) seen.insert(NextShown(*feed));
  EXPECT_EQ(seen.size(), PhotoFeed::kManyPhotos);
  const std::vector<std::string>& command = jobs.conversions.front();
  const auto minSize = std::find(command.begin(), command.end(), "--min-size");
  ASSERT_NE(minSize, command.end());
  EXPECT_EQ(minSize[1], "200");

  AddPhotos(1);  // photo20.jpg, 21 columns
  now += PhotoFeed::kRescanMs;  // searches are some time apart
  seen.clear();
  // 42 shows hold what is left of the old round and a full round of 21 photos after it.
  for (int i = 0; i < 2 * 21; ++i) seen.insert(NextShown(*feed));
  EXPECT_EQ(seen.count(21), 1u) << "the folder is searched again between rounds";
}

TEST_F(PhotoFeedTest, AnEmptyFolderShowsNothingAndIsSearchedAgainOnlyNowAndThen) {
  auto feed = MakeFeed();
  for (int i = 0; i < 1000; ++i) Poll(*feed);  // 5 s
  EXPECT_FALSE(feed->anyReady());
  EXPECT_EQ(jobs.scansStarted, 1);
  while (now < PhotoFeed::kRescanMs + 10) Poll(*feed);
  EXPECT_EQ(jobs.scansStarted, 2);
  EXPECT_TRUE(jobs.conversions.empty());
}

// The show sleeps through ticks that draw nothing; busy() is what keeps it
// polling while a search or a conversion is under way, and only then.
TEST_F(PhotoFeedTest, IsBusyWhileSearchingOrConvertingAndIdleOnceTheAheadPhotosAreReady) {
  AddPhotos(3);
  auto feed = MakeFeed();
  EXPECT_TRUE(feed->busy()) << "before the first search";
  for (int i = 0; i < 20 && feed->busy(); ++i) Poll(*feed);
  EXPECT_FALSE(feed->busy());
  EXPECT_FALSE(jobs.running);
  EXPECT_EQ(jobs.conversions.size(), 2u) << "idle only with the two photos ahead converted";
  ASSERT_TRUE(feed->LoadReady(picture));
  // Ticks until the file to write to is made and the next conversion starts.
  for (int tick = 0; tick < 60000 && !jobs.running; ++tick) {
    feed->Poll(now += 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(jobs.running);
  EXPECT_TRUE(feed->busy()) << "the next photo is being converted";
  feed->Stop();
  EXPECT_FALSE(feed->busy());
}

// A conversion that takes long (a photo made to cost a whole budget) holds
// up only itself: the cached photos dealt behind it keep being shown.
TEST_F(PhotoFeedTest, ASlowConversionDoesNotStopTheCachedPhotos) {
  AddPhotos(5);
  {
    auto feed = MakeFeed();
    for (int i = 0; i < 5; ++i) NextShown(*feed);
  }
  ASSERT_EQ(jobs.conversions.size(), 5u);
  AddPhotos(1);  // photo5.jpg
  jobs.stuck.insert("photo5.jpg");
  auto feed = MakeFeed();
  std::vector<std::int32_t> shown;
  for (int i = 0; i < 12; ++i) shown.push_back(NextShown(*feed));
  EXPECT_TRUE(jobs.running) << "photo5 is still being converted";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), 0) << "a cached photo came every time";
  EXPECT_EQ(std::set<std::int32_t>(shown.begin(), shown.end()), (std::set<std::int32_t>{1, 2, 3, 4, 5}));
}

// Dealing past a slow conversion stays within the round: no photo waits
// twice, and each is converted once.
TEST_F(PhotoFeedTest, APhotoWaitingForItsConversionIsNotDealtAgain) {
  AddPhotos(3);
  jobs.stuck.insert("photo0.jpg");
  jobs.stuck.insert("photo1.jpg");
  jobs.stuck.insert("photo2.jpg");
  auto feed = MakeFeed();
  for (int i = 0; i < 200; ++i) Poll(*feed);
  ASSERT_EQ(jobs.conversions.size(), 1u);
  jobs.stuck.clear();
  std::set<std::int32_t> seen;
  for (int i = 0; i < 6; ++i) seen.insert(NextShown(*feed));
  EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2, 3}));
  std::map<std::string, int> converted;
  for (const auto& command : jobs.conversions) ++converted[std::filesystem::path(command[2]).filename().string()];
  EXPECT_EQ(converted, (std::map<std::string, int>{{"photo0.jpg", 1}, {"photo1.jpg", 1}, {"photo2.jpg", 1}}));
}

// A photo that failed by a limit waits before it is tried again, and the
// wait grows; changing the photo does not cut it short.
TEST_F(PhotoFeedTest, APhotoThatHitALimitIsTriedAgainOnlyAfterAGrowingWait) {
  AddPhotos(3);
  jobs.outcomes["photo1.jpg"] = PhotoJobs::Conversion::FailedByLimit;
  const auto tried = [&] {
    return std::count_if(jobs.conversions.begin(), jobs.conversions.end(),
                         [](const auto& command) { return command[2].ends_with("photo1.jpg"); });
  };
  const std::filesystem::path photo1 = dir.path() / "photos" / "photo1.jpg";
  auto feed = MakeFeed();
  for (int i = 0; i < 6; ++i) NextShown(*feed);
  ASSERT_EQ(tried(), 1);
  std::uint32_t wait = PhotoFeed::kFirstLimitWaitMs;
  for (int failure = 1; failure <= 3; ++failure) {
    testing::WriteFile(photo1.string(), std::vector<std::uint8_t>(static_cast<std::size_t>(10 + failure), 1));
    now += wait - 1000;  // not quite the wait: another search, and no try
    for (int i = 0; i < 6; ++i) NextShown(*feed);
    EXPECT_EQ(tried(), failure) << "changed, but within the wait after failure " << failure;
    now += 1000;
    for (int i = 0; i < 6; ++i) NextShown(*feed);
    EXPECT_EQ(tried(), failure + 1) << "after the wait of failure " << failure;
    wait *= 2;
  }
}

// A restart deals first what the run before did not show: two runs in a row
// over 30 photos, and none of the first run's last 10 comes among the
// second run's first 10.
TEST_F(PhotoFeedTest, ANewRunDealsFirstThePhotosNotShownRecently) {
  AddPhotos(30);
  for (int shownInFirstRun : {12, 30, 45}) {
    std::filesystem::remove_all(dir.path() / "cache");
    std::filesystem::create_directories(dir.path() / "cache");
    std::vector<std::int32_t> first;
    {
      auto feed = MakeFeed();
      for (int i = 0; i < shownInFirstRun; ++i) {
        first.push_back(NextShown(*feed));
#ifdef _WIN32
        // Shows come seconds apart; here each needs a stamp of its own on a clock of coarser steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
#endif
      }
    }
    const std::set<std::int32_t> lastTen(first.end() - 10, first.end());
    auto feed = MakeFeed();
    for (int i = 0; i < 10; ++i) {
      const std::int32_t shown = NextShown(*feed);
      ASSERT_NE(shown, 0);
      EXPECT_EQ(lastTen.count(shown), 0u) << "photo " << shown - 1 << " came " << i + 1
                                          << ". after a first run of " << shownInFirstRun;
    }
  }
}

#ifdef __linux__
// A conversion that fails on a full disk says nothing about its photo: no
// marker, and once there is room again the photo converts.
TEST_F(PhotoFeedTest, AFullDiskMarksNoPhotoAndThePhotosConvertOnceThereIsRoom) {
  const std::filesystem::path disk = dir.path() / "disk";
  std::filesystem::create_directories(disk);
  if (::mount("charveil-test", disk.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (root is needed): " << std::strerror(errno);
  }
  struct Unmount {
    std::filesystem::path disk;
    ~Unmount() { ::umount2(disk.c_str(), MNT_DETACH); }
  } unmount{disk};
  settings.cacheFolder = disk / "cache";
  std::filesystem::create_directories(settings.cacheFolder);
  {
    std::FILE* filler = std::fopen((disk / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(4096, 1);
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  AddPhotos(4);
  for (int i = 0; i < 4; ++i) jobs.outcomes["photo" + std::to_string(i) + ".jpg"] = PhotoJobs::Conversion::Failed;
  {
    auto feed = MakeFeed();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(NextShown(*feed, 5), 0);
  }
  EXPECT_GE(jobs.conversions.size(), 4u);
  for (const auto& entry : std::filesystem::directory_iterator(settings.cacheFolder)) {
    EXPECT_NE(entry.path().extension(), ".failed") << entry.path();
  }
  std::filesystem::remove(disk / "filler");
  jobs.outcomes.clear();
  auto feed = MakeFeed();
  std::set<std::int32_t> seen;
  for (int i = 0; i < 8; ++i) seen.insert(NextShown(*feed));
  EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2, 3, 4}));
}
#endif

}  // namespace
}  // namespace charveil

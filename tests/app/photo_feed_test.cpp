// PhotoFeed over scripted jobs: dealing, converting ahead, the cache, failures.
#include "app/photo_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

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
  std::map<std::string, bool> outcomes;  // photo file name -> success; missing: success

  void StartScan(const std::filesystem::path&) override {
    if (scanRunning) return;
    scanRunning = true;
    ++scansStarted;
  }
  bool TakeScan(std::vector<std::filesystem::path>* files) override {
    if (!scanRunning) return false;
    scanRunning = false;
    *files = folderContent;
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
    running = false;
    const std::vector<std::string>& command = conversions.back();
    const std::string photo = std::filesystem::path(command[2]).filename().string();
    const auto out = std::find(command.begin(), command.end(), "--out");
    if (outcomes.count(photo) != 0 && !outcomes[photo]) return Conversion::Failed;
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

  void AddPhotos(int count) {
    for (int i = 0; i < count; ++i) {
      const auto path = dir.path() / "photos" / ("photo" + std::to_string(jobs.folderContent.size()) + ".jpg");
      testing::WriteFile(path.string(), {1, 2, 3});
      jobs.folderContent.push_back(path);
    }
  }

  std::unique_ptr<PhotoFeed> MakeFeed() {
    return std::make_unique<PhotoFeed>(jobs, settings, dir.path() / "f001.fnt", 128, 64, random);
  }

  // Polls until a photo is ready or `polls` run out; the column count of the
  // loaded picture, 0 when none came.
  std::int32_t NextShown(PhotoFeed& feed, int polls = 50) {
    for (int i = 0; i < polls; ++i) {
      feed.Poll(now += 5);
      if (feed.anyReady()) return feed.LoadReady(picture) ? picture.width : 0;
    }
    return 0;
  }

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
  for (int i = 0; i < 100; ++i) feed->Poll(now += 5);
  EXPECT_EQ(jobs.conversions.size(), PhotoFeed::kAhead);
  ASSERT_TRUE(feed->LoadReady(picture));
  for (int i = 0; i < 100; ++i) feed->Poll(now += 5);
  EXPECT_EQ(jobs.conversions.size(), PhotoFeed::kAhead + 1);
}

TEST_F(PhotoFeedTest, AFailedPhotoIsMarkedAndNotTriedAgainUntilItChanges) {
  AddPhotos(3);
  jobs.outcomes["photo1.jpg"] = false;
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
    jobs.outcomes["photo1.jpg"] = true;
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
  feed->Poll(now += 5);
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
  for (int i = 0; i < 2 * 21; ++i) seen.insert(NextShown(*feed));
  EXPECT_EQ(seen.count(21), 1u) << "the folder is searched again between rounds";
}

TEST_F(PhotoFeedTest, AnEmptyFolderShowsNothingAndIsSearchedAgainOnlyNowAndThen) {
  auto feed = MakeFeed();
  for (int i = 0; i < 1000; ++i) feed->Poll(now += 5);  // 5 s
  EXPECT_FALSE(feed->anyReady());
  EXPECT_EQ(jobs.scansStarted, 1);
  while (now < PhotoFeed::kRescanMs + 10) feed->Poll(now += 5);
  EXPECT_EQ(jobs.scansStarted, 2);
  EXPECT_TRUE(jobs.conversions.empty());
}

// The show sleeps through ticks that draw nothing; busy() is what keeps it
// polling while a search or a conversion is under way, and only then.
TEST_F(PhotoFeedTest, IsBusyWhileSearchingOrConvertingAndIdleOnceTheAheadPhotosAreReady) {
  AddPhotos(3);
  auto feed = MakeFeed();
  EXPECT_TRUE(feed->busy()) << "before the first search";
  for (int i = 0; i < 20 && feed->busy(); ++i) feed->Poll(now += 5);
  EXPECT_FALSE(feed->busy());
  EXPECT_FALSE(jobs.running);
  EXPECT_EQ(jobs.conversions.size(), 2u) << "idle only with the two photos ahead converted";
  ASSERT_TRUE(feed->LoadReady(picture));
  feed->Poll(now += 5);
  EXPECT_TRUE(jobs.running);
  EXPECT_TRUE(feed->busy()) << "the next photo is being converted";
  feed->Stop();
  EXPECT_FALSE(feed->busy());
}

}  // namespace
}  // namespace charveil

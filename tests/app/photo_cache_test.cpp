// The cache of converted photos: keys, atomic stores, markers and the cap.
#include "app/photo_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "art/picture.h"
#include "show_files.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

// Parentheses choose the count-and-value constructor; braces would be read as a list of elements.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t value = 7) { return std::vector<std::uint8_t>(size, value); }

TEST(PhotoCacheKey, ChangesWithThePhotoAndWithEverythingThePictureDependsOn) {
  TempDir dir;
  const PhotoCache cache(dir.path() / "cache", "converter 1|font 5|grid 128x64", 1 << 20, 1 << 20);
  const ScannedPhoto photo{(dir.path() / "photo.jpg").string(), 100, 1700000000123456789};
  const std::string key = cache.KeyOf(photo);
  ASSERT_EQ(key.size(), 16u);
  EXPECT_EQ(cache.KeyOf(photo), key) << "a key is stable";
  EXPECT_EQ(PhotoCache(dir.path() / "elsewhere", "converter 1|font 5|grid 128x64", 1, 1).KeyOf(photo), key)
      << "the folder and the caps are no part of it";

  EXPECT_NE(cache.KeyOf(photo, "200"), key) << "converter options";
  EXPECT_NE(PhotoCache(dir.path(), "converter 2|font 5|grid 128x64", 1 << 20, 1 << 20).KeyOf(photo), key);
  EXPECT_NE(PhotoCache(dir.path(), "converter 1|font 6|grid 128x64", 1 << 20, 1 << 20).KeyOf(photo), key);
  const struct {
    const char* change;
    ScannedPhoto photo;
  } changes[] = {
      {"another path", {(dir.path() / "copy.jpg").string(), 100, 1700000000123456789}},
      {"another size", {photo.path, 101, 1700000000123456789}},
      {"a nanosecond later", {photo.path, 100, 1700000000123456790}},
  };
  for (const auto& change : changes) EXPECT_NE(cache.KeyOf(change.photo), key) << change.change;
}

// The font's hash is part of every key: the same bytes give the same hash,
// and what is no regular file gives 0 at once (a FIFO is not waited on).
TEST(PhotoCacheKey, FileContentHashesTheBytesOfRegularFilesOnly) {
  TempDir dir;
  testing::WriteFile(dir.File("a"), Bytes(70000, 1));
  testing::WriteFile(dir.File("b"), Bytes(70000, 1));
  // 64 KiB is 65536 bytes, so the changed byte at index 69999 is missed by a hash that stops after
  // one block of that size.
  std::vector<std::uint8_t> lastByteOther = Bytes(70000, 1);
  lastByteOther.back() = 2;
  testing::WriteFile(dir.File("c"), lastByteOther);
  testing::WriteFile(dir.File("empty"), {});
  EXPECT_EQ(HashFileContent(dir.File("a")), HashFileContent(dir.File("b")));
  EXPECT_NE(HashFileContent(dir.File("a")), HashFileContent(dir.File("c"))) << "a byte past the first 64 KiB";
  EXPECT_EQ(HashFileContent(dir.File("empty")), HashBytes({}));
  EXPECT_EQ(HashFileContent(dir.File("missing")), 0u);
  EXPECT_EQ(HashFileContent(dir.path()), 0u);
#ifndef _WIN32
  // Nothing ever opens the other end, so a blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(HashFileContent(dir.File("fifo")), 0u);
#endif
}

// Reads the index the cache reads on its thread, waiting at most a minute.
void WaitForIndex(PhotoCache& cache) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cache.Poll() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(cache.Poll()) << "the index was read";
}

// Polls until the work posted so far is done and taken back, a minute at most.
void Settle(PhotoCache& cache) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((cache.busy() | !cache.Poll()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(cache.busy()) << "the cache's thread did its work";
}

// The temporary file the cache made ahead.
std::filesystem::path Temporary(PhotoCache& cache) {
  std::filesystem::path temporary;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((temporary = cache.TakeTemporary()).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache.Poll();
  }
  return temporary;
}

// Reads the picture of `key` as the show does, ahead; whether it loaded.
bool Load(PhotoCache& cache, const std::string& key, OImg& picture) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  PhotoCache::Preloaded state = PhotoCache::Preloaded::Pending;
  while ((state = cache.TakePreloaded(key, picture)) == PhotoCache::Preloaded::Pending &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache.Poll();
  }
  return state == PhotoCache::Preloaded::Ready;
}

const std::uint64_t kLargest = LargestPictureBytes(128, 64);

// The picture appears in one rename: before it, nothing under the picture's
// name loads, whatever the temporary file holds.
TEST(PhotoCacheStore, AHalfWrittenPictureNeverLoadsUnderItsName) {
  TempDir dir;
  PhotoCache cache(dir.path(), "id", 1 << 20, kLargest);
  WaitForIndex(cache);
  const std::string key = "0123456789abcdef";
  const std::filesystem::path temporary = Temporary(cache);
  ASSERT_FALSE(temporary.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(temporary)) << "made empty, before the converter writes it";
  EXPECT_EQ(temporary.parent_path(), dir.path()) << "same file system, so the rename is atomic";
  EXPECT_NE(temporary, cache.PicturePath(key));
  PhotoCache other(dir.path(), "id", 1 << 20, kLargest);
  WaitForIndex(other);
  const std::filesystem::path othersTemporary = Temporary(other);
  EXPECT_NE(temporary, othersTemporary) << "another show's name";
  other.Drop(othersTemporary);
  Settle(other);
  EXPECT_FALSE(std::filesystem::exists(othersTemporary));

  testing::WriteShowPicture(temporary.string(), 128, 64);
  const auto whole = testing::ReadFile(temporary.string());
  testing::WriteFile(temporary.string(), {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)});
  OImg picture;
  EXPECT_FALSE(cache.Has(key));
  EXPECT_FALSE(Load(cache, key, picture));

  testing::WriteFile(temporary.string(), whole);
  cache.Store(key, temporary);
  EXPECT_TRUE(cache.Has(key)) << "known at once";
  // Read ahead at once, before the store is taken back: the thread does the
  // rename first.
  EXPECT_TRUE(Load(cache, key, picture));
  EXPECT_EQ(picture.width, 128);
  EXPECT_FALSE(std::filesystem::exists(temporary));

  cache.Forget(key);
  EXPECT_FALSE(cache.Has(key)) << "a picture that does not load is dropped, to be made again";
  Settle(cache);
  EXPECT_FALSE(std::filesystem::exists(cache.PicturePath(key)));
  cache.Store(key, temporary);
  Settle(cache);
  EXPECT_FALSE(cache.Has(key)) << "nothing to store: forgotten again";
}

// A written picture larger than this screen can take is not put in place:
// known at first, it is forgotten once the thread has looked at it, and no
// marker is made (the photo is not to blame).
TEST(PhotoCacheStore, APictureTooLargeToBeOneIsForgottenOnceLookedAt) {
  TempDir dir;
  PhotoCache cache(dir.path(), "id", 1 << 30, kLargest);
  WaitForIndex(cache);
  const std::filesystem::path temporary = Temporary(cache);
  ASSERT_FALSE(temporary.empty());
  testing::WriteFile(temporary.string(), Bytes(kLargest + 1));
  cache.Store("0123456789abcdef", temporary);
  EXPECT_TRUE(cache.Has("0123456789abcdef"));
  Settle(cache);
  EXPECT_FALSE(cache.Has("0123456789abcdef"));
  EXPECT_FALSE(cache.HasFailed("0123456789abcdef"));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_FALSE(std::filesystem::exists(cache.PicturePath("0123456789abcdef")));
}

// A stop with work queued does that work before it returns (the folder
// answers): the picture is in place with its stamp, the marker made, the
// dropped temporary file gone.
TEST(PhotoCacheStop, DoesTheWorkQueuedBeforeIt) {
  TempDir dir;
  const std::string key = "0123456789abcdef";
  const std::int64_t before = FolderHandle::NowNs();
  {
    PhotoCache cache(dir.path(), "id", 1 << 30, kLargest);
    WaitForIndex(cache);
    Settle(cache);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file is made before one is asked for";
    const std::filesystem::path stored = Temporary(cache);
    const std::filesystem::path dropped = Temporary(cache);
    ASSERT_FALSE(stored.empty() || dropped.empty());
    testing::WriteShowPicture(stored.string(), 128, 64);
    cache.Store(key, stored);
    cache.Touch(key);
    cache.MarkFailed("fedcba9876543210");
    cache.Drop(dropped);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{key + ".asc", "fedcba9876543210.failed"}));
  PhotoCache again(dir.path(), "id", 1 << 30, kLargest);
  WaitForIndex(again);
  ASSERT_TRUE(again.ShownAt(key).has_value());
  EXPECT_GE(*again.ShownAt(key), before) << "stamped by Touch";
}

// A planted picture far larger than any this screen needs (repeated JPEG
// scans load slowly) is refused by its size before a byte of it is read,
// and removed; so is a broken one. A picture of the grid's size loads.
TEST(PhotoCacheLoad, RefusesPicturesLargerThanTheGridCanNeedUnread) {
  TempDir dir;
  testing::WriteShowPicture(dir.File("aaaaaaaaaaaaaaaa.asc"), 128, 64);
  testing::WriteShowPicture(dir.File("bbbbbbbbbbbbbbbb.asc"), 128, 64);
  auto padded = testing::ReadFile(dir.File("bbbbbbbbbbbbbbbb.asc"));
  padded.resize(kLargest + 1, 0xFF);
  testing::WriteFile(dir.File("bbbbbbbbbbbbbbbb.asc"), padded);
  testing::WriteFile(dir.File("cccccccccccccccc.asc"), Bytes(500, 0xAA));
  EXPECT_GT(kLargest, testing::ReadFile(dir.File("aaaaaaaaaaaaaaaa.asc")).size());
  EXPECT_LT(kLargest, std::uint64_t{1} << 20) << "a 128 x 64 grid needs far less than a MiB";

  PhotoCache cache(dir.path(), "id", 1 << 30, kLargest);
  WaitForIndex(cache);
  OImg picture;
  EXPECT_TRUE(Load(cache, "aaaaaaaaaaaaaaaa", picture));
  for (const char* key : {"bbbbbbbbbbbbbbbb", "cccccccccccccccc"}) {
    EXPECT_FALSE(Load(cache, key, picture)) << key;
    EXPECT_FALSE(cache.Has(key)) << key;
    EXPECT_FALSE(std::filesystem::exists(cache.PicturePath(key))) << key;
  }
}

TEST(PhotoCacheStore, AFailureIsRememberedUnderItsKeyAndAcrossRuns) {
  TempDir dir;
  {
    PhotoCache cache(dir.path(), "id", 1 << 20, kLargest);
    WaitForIndex(cache);
    EXPECT_FALSE(cache.HasFailed("aaaaaaaaaaaaaaaa"));
    cache.MarkFailed("aaaaaaaaaaaaaaaa");
    EXPECT_TRUE(cache.HasFailed("aaaaaaaaaaaaaaaa"));
    EXPECT_FALSE(cache.HasFailed("bbbbbbbbbbbbbbbb"));
    EXPECT_FALSE(cache.Has("aaaaaaaaaaaaaaaa")) << "a marker is no picture";
  }
  PhotoCache again(dir.path(), "id", 1 << 20, kLargest);
  EXPECT_FALSE(again.HasFailed("aaaaaaaaaaaaaaaa")) << "nothing is known before the index is read";
  WaitForIndex(again);
  EXPECT_TRUE(again.HasFailed("aaaaaaaaaaaaaaaa"));
}

// 1000-byte pictures under a 3200-byte cap: the least recently shown go
// first, unless kept, down to a sixteenth under the cap, at the start and
// after a store. Files that are not ours by name and kind stay.
TEST(PhotoCacheEvict, TheLeastRecentlyShownGoFirstUntilTheRestFit) {
  TempDir dir;
  const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto key = [](int i) { return std::string(15, 'a') + std::to_string(i); };
  for (int i = 0; i < 5; ++i) {
    const std::string file = dir.File(key(i) + ".asc");
    testing::WriteFile(file, Bytes(1000));
    std::filesystem::last_write_time(file, start + std::chrono::minutes(i));
  }
  testing::WriteFile(dir.File("notes.txt"), Bytes(5000));
  testing::WriteFile(dir.File("photo.asc"), Bytes(5000));
  std::filesystem::create_directory(dir.File("bbbbbbbbbbbbbbbb.asc"));
  PhotoCache cache(dir.path(), "id", 3200, kLargest);
  WaitForIndex(cache);
  EXPECT_FALSE(cache.Has(key(0)) || cache.Has(key(1))) << "the two oldest went at the start";
  EXPECT_FALSE(std::filesystem::exists(dir.File(key(0) + ".asc")));
  EXPECT_TRUE(cache.Has(key(2)) && cache.Has(key(3)) && cache.Has(key(4)));

  cache.Touch(key(2));  // shown just now: the most recent
  ASSERT_TRUE(cache.ShownAt(key(2)).has_value());
  EXPECT_GT(*cache.ShownAt(key(2)), *cache.ShownAt(key(4)));
  Settle(cache);
  {
    PhotoCache next(dir.path(), "id", 1 << 20, kLargest);
    WaitForIndex(next);
    EXPECT_EQ(next.ShownAt(key(2)), cache.ShownAt(key(2))) << "the stamp is the file's, for the next run";
  }
  const std::string extra = Temporary(cache).filename().string();
  ASSERT_FALSE(extra.empty());
  testing::WriteFile(dir.File(extra), Bytes(1000));
  cache.Store(key(5), dir.path() / extra);
  EXPECT_FALSE(cache.evictDue()) << "its size is not known yet";
  Settle(cache);
  EXPECT_TRUE(cache.evictDue());
  const std::string keep[] = {key(3)};
  cache.Evict(keep);
  EXPECT_FALSE(cache.evictDue());
  Settle(cache);
  EXPECT_TRUE(cache.Has(key(2)));
  EXPECT_TRUE(cache.Has(key(3))) << "kept, though the least recently shown";
  EXPECT_FALSE(cache.Has(key(4)));
  EXPECT_FALSE(std::filesystem::exists(dir.File(key(4) + ".asc")));
  EXPECT_TRUE(cache.Has(key(5))) << "stored just now: shown the latest";
  for (const char* other : {"notes.txt", "photo.asc", "bbbbbbbbbbbbbbbb.asc"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.File(other))) << other;
  }
  cache.Evict({});
  EXPECT_TRUE(cache.Has(key(2)) && cache.Has(key(3)) && cache.Has(key(5))) << "under the cap, nothing goes";
}

// Markers hold no picture but cost a block each against the cap, and no
// more than kMaxMarkers are kept: a folder of broken files does not grow the
// cache without end.
TEST(PhotoCacheEvict, MarkersCountAgainstTheCapAndTheirNumberIsCapped) {
  TempDir dir;
  {
    PhotoCache cache(dir.path(), "id", PhotoCache::kMarkerBytes * 3, kLargest);
    WaitForIndex(cache);
    for (int i = 0; i < 5; ++i) cache.MarkFailed(std::string(15, 'a') + std::to_string(i));
    cache.Evict({});
    int left = 0;
    for (int i = 0; i < 5; ++i) left += cache.HasFailed(std::string(15, 'a') + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(left, 2) << "down to a sixteenth under three blocks";
  }
  TempDir many;
  for (std::size_t i = 0; i < PhotoCache::kMaxMarkers + 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%016zx.failed", i);
    testing::WriteFile(many.File(name), {});
  }
  PhotoCache cache(many.path(), "id", std::uint64_t{1} << 40, kLargest);
  WaitForIndex(cache);
  std::size_t markers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(many.path())) markers += entry.path().extension() == ".failed";
  EXPECT_EQ(markers, PhotoCache::kMaxMarkers) << "cut at the start, whatever the cap";
}

}  // namespace
}  // namespace charveil

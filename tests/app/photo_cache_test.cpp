// The cache of converted photos: keys, atomic stores, markers and the cap.
#include "app/photo_cache.h"

#include <gtest/gtest.h>

#include <chrono>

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

// Varies one ingredient of the key at a time and compares with a key that differs in that
// ingredient alone.
TEST(PhotoCacheKey, ChangesWithThePhotoAndWithEverythingThePictureDependsOn) {
  TempDir dir;
  const std::string photo = dir.File("photo.jpg");
  testing::WriteFile(photo, Bytes(100));
  const PhotoCache cache(dir.path() / "cache", "converter 1|font 5|grid 128x64", 1 << 20);
  const std::string key = cache.KeyOf(photo);
  // Fatal, because KeyOf answers "" on failure, and an empty key here would let the inequalities
  // below pass without proving anything.
  ASSERT_EQ(key.size(), 16u);
  EXPECT_EQ(cache.KeyOf(photo), key) << "a key is stable";
  EXPECT_EQ(PhotoCache(dir.path() / "elsewhere", "converter 1|font 5|grid 128x64", 1).KeyOf(photo), key)
      << "the folder and the cap are no part of it";

  EXPECT_NE(cache.KeyOf(photo, "200"), key) << "converter options";
  // The folder differs here as well, but the check above showed it does not enter the key, so the
  // identity string alone accounts for the change.
  EXPECT_NE(PhotoCache(dir.path(), "converter 2|font 5|grid 128x64", 1 << 20).KeyOf(photo), key);
  EXPECT_NE(PhotoCache(dir.path(), "converter 1|font 6|grid 128x64", 1 << 20).KeyOf(photo), key);

  const std::string copy = dir.File("copy.jpg");
  std::filesystem::copy_file(photo, copy);
  // A copy need not inherit the modification time. Setting it leaves the path as the only
  // difference, since size and bytes already match.
  std::filesystem::last_write_time(copy, std::filesystem::last_write_time(photo));
  EXPECT_NE(cache.KeyOf(copy), key) << "another path";

  // The smallest step of the modification time the file system keeps: a
  // nanosecond where times have nanoseconds (Linux), more elsewhere.
  const auto modified = std::filesystem::last_write_time(photo);
  auto later = modified;
  using std::chrono::nanoseconds;
  // Tries growing steps and stops at the first that the file system really stores. Rounding up
  // keeps a step shorter than one clock tick from becoming zero: with 100 ns ticks, 1 ns becomes
  // one whole tick.
  for (const nanoseconds step : {nanoseconds(1), nanoseconds(1000), nanoseconds(1000000), nanoseconds(2000000000)}) {
    std::filesystem::last_write_time(photo, modified + std::chrono::ceil<std::filesystem::file_time_type::duration>(step));
    // Read back rather than computed, since the file system may round the time it was given.
    later = std::filesystem::last_write_time(photo);
    if (later != modified) break;
  }
  ASSERT_NE(later, modified);
  const std::string touched = cache.KeyOf(photo);
  EXPECT_NE(touched, key) << "modified " << (later - modified).count() << " ticks later";
  testing::WriteFile(photo, Bytes(101));
  // Rewriting the file moved its time, so it is put back to that of the touched key; only the
  // size, 101 bytes against 100, is left to tell the two apart.
  std::filesystem::last_write_time(photo, later);
  EXPECT_NE(cache.KeyOf(photo), touched) << "another size, same time";

  EXPECT_EQ(cache.KeyOf(dir.File("missing.jpg")), "");
  EXPECT_EQ(cache.KeyOf(dir.path()), "") << "a folder is no photo";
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

// The picture appears in one rename: before it, nothing under the picture's
// name loads, whatever the temporary file holds.
TEST(PhotoCacheStore, AHalfWrittenPictureNeverLoadsUnderItsName) {
  TempDir dir;
  PhotoCache cache(dir.path(), "id", 1 << 20);
  const std::string key = "0123456789abcdef";
  const std::filesystem::path temporary = cache.TemporaryPath(key);
  EXPECT_EQ(temporary.parent_path(), dir.path()) << "same file system, so the rename is atomic";
  EXPECT_NE(temporary, cache.PicturePath(key));
  // Same folder, identity and key, yet a second cache object gets its own temporary name, so two
  // shows converting one photo do not write into the same file.
  EXPECT_NE(temporary, PhotoCache(dir.path(), "id", 1 << 20).TemporaryPath(key)) << "another show's name";

  testing::WriteShowPicture(temporary.string(), 128, 64);
  const auto whole = testing::ReadFile(temporary.string());
  // Cuts the valid picture to its first half, as a conversion interrupted midway would leave it.
  testing::WriteFile(temporary.string(), {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)});
  OImg picture;
  EXPECT_FALSE(cache.Has(key));
  EXPECT_FALSE(picture.LoadPicture(cache.PicturePath(key)));

  testing::WriteFile(temporary.string(), whole);
  ASSERT_TRUE(cache.Store(key, temporary));
  EXPECT_TRUE(cache.Has(key));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_TRUE(picture.LoadPicture(cache.PicturePath(key)));

  cache.Forget(key);
  EXPECT_FALSE(cache.Has(key)) << "a picture that does not load is dropped, to be made again";
  // The successful Store above moved the temporary file away, so this call has no source and must
  // report failure.
  EXPECT_FALSE(cache.Store(key, temporary)) << "nothing to store";
}

TEST(PhotoCacheStore, AFailureIsRememberedUnderItsKeyOnly) {
  TempDir dir;
  PhotoCache cache(dir.path(), "id", 1 << 20);
  EXPECT_FALSE(cache.HasFailed("aaaa"));
  cache.MarkFailed("aaaa");
  EXPECT_TRUE(cache.HasFailed("aaaa"));
  EXPECT_FALSE(cache.HasFailed("bbbb"));
  EXPECT_FALSE(cache.Has("aaaa")) << "a marker is no picture";
}

// Five 1000-byte pictures under a 3000-byte cap: the two least recently
// shown go, unless kept; markers and other files are left alone.
TEST(PhotoCacheEvict, TheLeastRecentlyShownGoFirstUntilTheRestFit) {
  TempDir dir;
  PhotoCache cache(dir.path(), "id", 3000);
  // An hour back, so that even k4, stamped four minutes after k0, stays older than the time Touch
  // gives below.
  const auto start = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (int i = 0; i < 5; ++i) {
    const std::string key = "k" + std::to_string(i);
    testing::WriteFile(cache.PicturePath(key).string(), Bytes(1000));
    // Must follow the write, which would reset the time to now. The stamps make k0 the oldest and
    // k4 the newest.
    std::filesystem::last_write_time(cache.PicturePath(key), start + std::chrono::minutes(i));
  }
  cache.MarkFailed("k9");
  // Larger than the whole cap by itself: if it counted towards the total, pictures would have to
  // go even in the last Evict.
  testing::WriteFile(dir.File("notes.txt"), Bytes(5000));

  cache.Touch("k0");  // shown just now: the most recent
  const std::string keep[] = {"k1"};
  // The order is now k1, k2, k3, k4, k0. From 5000 bytes, k1 is passed over as kept, k2 brings the
  // total to 4000 and k3 to 3000, which fits, so k4 stays.
  cache.Evict(keep);
  EXPECT_TRUE(cache.Has("k0"));
  EXPECT_TRUE(cache.Has("k1")) << "kept";
  EXPECT_FALSE(cache.Has("k2"));
  EXPECT_FALSE(cache.Has("k3"));
  EXPECT_TRUE(cache.Has("k4"));
  EXPECT_TRUE(cache.HasFailed("k9"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("notes.txt")));

  // The three pictures left total exactly 3000 bytes, so a total equal to the cap counts as
  // fitting. With no keep list, k1 would be the first to go.
  cache.Evict({});
  EXPECT_TRUE(cache.Has("k0") && cache.Has("k1") && cache.Has("k4")) << "under the cap, nothing goes";
}

}  // namespace
}  // namespace charveil

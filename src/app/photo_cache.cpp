// PhotoCache: keys, atomic stores, failure markers and eviction.
#include "app/photo_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "imaging/binary_file.h"

namespace charveil {
namespace {

constexpr std::string_view kPictureSuffix = ".asc";
constexpr std::string_view kFailedSuffix = ".failed";

// Sixteen digits and the closing zero fill the buffer exactly. Leading zeros are kept, so 255
// becomes 00000000000000ff and all keys have one length.
std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The view points at the value itself, in the machine's byte order, so it must not outlive the
// value.
std::string_view Bytes(const auto& value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

}  // namespace

std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (const char byte : bytes) {
    // Where char is signed, a byte from 0x80 up would widen to a negative number and flip the
    // upper bits of the hash too; the cast keeps it within 0 to 255.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::uint64_t HashFileContent(const std::filesystem::path& file) {
  const OwnedFile in = OpenForReading(file);
  if (in == nullptr) return 0;
  // An empty file yields this starting value, not the 0 that stands for an unreadable one. Passing
  // the hash from block to block gives the same result as hashing the content in one piece.
  std::uint64_t hash = HashBytes({});
  char buffer[1 << 16];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) hash = HashBytes({buffer, read}, hash);
  return hash;
}

PhotoCache::PhotoCache(std::filesystem::path folder, std::string identity, std::uint64_t maxBytes)
    : folder_(std::move(folder)),
      identity_(std::move(identity)),
      maxBytes_(maxBytes),
      // Tells this show's temporary files from those of another show (the
      // saver and its preview) writing into the same folder.
      nonce_(HashBytes(Bytes(this),
                       static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))) {}

// Each part is hashed on top of the previous one, so a change in any part gives another key. The
// old picture is not looked up again and stays until Evict removes it.
std::string PhotoCache::KeyOf(const std::filesystem::path& photo, std::string_view options) const {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(photo, error);
  if (error || !std::filesystem::is_regular_file(absolute, error)) return {};
  const std::uintmax_t size = std::filesystem::file_size(absolute, error);
  if (error) return {};
  const auto modified = std::filesystem::last_write_time(absolute, error);
  if (error) return {};
  const std::int64_t nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  const std::u8string name = absolute.u8string();
  std::uint64_t hash = HashBytes({reinterpret_cast<const char*>(name.data()), name.size()});
  hash = HashBytes(std::string_view("\0", 1), hash);
  // A fixed width keeps the number of hashed bytes the same whatever the size of uintmax_t.
  const auto size64 = static_cast<std::uint64_t>(size);
  hash = HashBytes(Bytes(size64), hash);
  hash = HashBytes(Bytes(nanoseconds), hash);
  hash = HashBytes(identity_, hash);
  // The zero byte separates the two texts: without it, identity "ab" with options "c" would hash
  // like "a" with "bc".
  hash = HashBytes(std::string_view("\0", 1), hash);
  hash = HashBytes(options, hash);
  return Hex(hash);
}

std::filesystem::path PhotoCache::PicturePath(const std::string& key) const {
  return folder_ / (key + std::string(kPictureSuffix));
}

// The name ends in .tmp, so Evict, which looks only at .asc files, neither counts nor removes a
// picture still being written.
std::filesystem::path PhotoCache::TemporaryPath(const std::string& key) const {
  return folder_ / (key + "." + Hex(nonce_) + ".tmp");
}

bool PhotoCache::Has(const std::string& key) const {
  std::error_code error;
  return std::filesystem::is_regular_file(PicturePath(key), error);
}

bool PhotoCache::Store(const std::string& key, const std::filesystem::path& temporary) {
  std::error_code error;
  // Both names lie in the same folder, so this is a plain rename, and it replaces a picture
  // already stored under the key.
  std::filesystem::rename(temporary, PicturePath(key), error);
  if (!error) return true;
  std::filesystem::remove(temporary, error);
  return false;
}

bool PhotoCache::HasFailed(const std::string& key) const {
  std::error_code error;
  return std::filesystem::exists(folder_ / (key + std::string(kFailedSuffix)), error);
}

void PhotoCache::MarkFailed(const std::string& key) {
  // Opening the stream creates an empty file, and its existence is all that HasFailed checks.
  std::ofstream marker(folder_ / (key + std::string(kFailedSuffix)));
}

void PhotoCache::Forget(const std::string& key) {
  std::error_code error;
  std::filesystem::remove(PicturePath(key), error);
}

// The file's write time doubles as the time it was last shown, which is what Evict sorts by.
void PhotoCache::Touch(const std::string& key) {
  std::error_code error;
  std::filesystem::last_write_time(PicturePath(key), std::filesystem::file_time_type::clock::now(), error);
}

void PhotoCache::Evict(std::span<const std::string> keep) {
  struct Entry {
    std::filesystem::file_time_type shown;
    std::uintmax_t size;
    std::filesystem::path path;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != kPictureSuffix || !it->is_regular_file(error)) continue;
    Entry entry{it->last_write_time(error), it->file_size(error), it->path()};
    if (error) continue;
    total += entry.size;
    entries.push_back(std::move(entry));
  }
  if (total <= maxBytes_) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.shown < b.shown; });
  // Oldest first, with a cap of 100 and sizes 60, 50 and 30: the total of 140 drops to 80 after
  // the first removal and the loop ends. Pictures in `keep` count towards the total but are passed
  // over, so the folder can stay above the cap.
  for (const Entry& entry : entries) {
    if (total <= maxBytes_) break;
    // PicturePath only adds the suffix to the key, so the stem is the key again.
    const std::string stem = entry.path.stem().string();
    if (std::find(keep.begin(), keep.end(), stem) != keep.end()) continue;
    // Only a file really removed lowers the total; otherwise the next oldest has to make the room.
    if (std::filesystem::remove(entry.path, error)) total -= entry.size;
  }
}

}  // namespace charveil

// PhotoCache: keys, the index, atomic stores, failure markers and eviction.
#include "app/photo_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "imaging/binary_file.h"

namespace charveil {
namespace {

constexpr std::string_view kPictureSuffix = ".asc";
constexpr std::string_view kFailedSuffix = ".failed";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kKeyLength = 16;

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool IsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A name of ours, KEY + suffix, or KEY.NONCE.tmp: nothing else in the folder is ever removed.
bool IsKeyName(std::string_view name, std::string_view suffix) {
  return name.size() == kKeyLength + suffix.size() && name.ends_with(suffix) && IsHex(name.substr(0, kKeyLength));
}
bool IsTemporaryName(std::string_view name) {
  return name.size() == 2 * kKeyLength + 1 + kTemporarySuffix.size() && name.ends_with(kTemporarySuffix) &&
         name[kKeyLength] == '.' && IsHex(name.substr(0, kKeyLength)) && IsHex(name.substr(kKeyLength + 1, kKeyLength));
}

std::string_view Bytes(const auto& value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

}  // namespace

std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::uint64_t HashFileContent(const std::filesystem::path& file) {
  const OwnedFile in = OpenForReading(file);
  if (in == nullptr) return 0;
  std::uint64_t hash = HashBytes({});
  char buffer[1 << 16];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) hash = HashBytes({buffer, read}, hash);
  return hash;
}

std::uint64_t LargestPictureBytes(std::int32_t columns, std::int32_t rows) {
  const auto cells = static_cast<std::uint64_t>(std::max(columns, 0)) * static_cast<std::uint64_t>(std::max(rows, 0));
  // Baseline JPEG: 16 x 16 blocks cover the plane; a coefficient takes at
  // most a 16-bit code and 11 bits, 64 of them per 8 x 8 block of each of
  // three components: under 11 bytes a pixel. The tables and markers fit
  // in 64 KiB.
  const auto plane = static_cast<std::uint64_t>(std::max(columns, 0) + 16) * static_cast<std::uint64_t>(std::max(rows, 0) + 16);
  return 11 + cells + plane * 11 + (std::uint64_t{64} << 10);
}

PhotoCache::PhotoCache(const std::filesystem::path& folder, std::string identity, std::uint64_t maxBytes,
                       std::uint64_t largestPicture)
    : handle_(folder, nullptr),
      identity_(std::move(identity)),
      maxBytes_(maxBytes),
      largestPicture_(largestPicture),
      // Tells this show's temporary files from those of another show (the
      // saver and its preview) writing into the same folder.
      nonce_(HashBytes(Bytes(this),
                       static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))) {
  if (!handle_.open()) {
    read_ = true;
    return;
  }
  reader_ = std::thread([this] {
    Index index = ReadIndex(handle_);
    EvictFrom(index, handle_, maxBytes_, {});
    const std::lock_guard lock(mutex_);
    readIndex_ = std::move(index);
    read_ = true;
  });
}

PhotoCache::~PhotoCache() {
  if (reader_.joinable()) reader_.join();
}

PhotoCache::Index PhotoCache::ReadIndex(const FolderHandle& handle) {
  Index index;
  const std::int64_t now = FolderHandle::NowNs();
  for (FolderHandle::Entry& entry : handle.RegularFiles()) {
    if (IsKeyName(entry.name, kPictureSuffix)) {
      std::string key = entry.name.substr(0, kKeyLength);
      index.pictures.emplace(std::move(key), std::move(entry));
    } else if (IsKeyName(entry.name, kFailedSuffix)) {
      index.markers.emplace(entry.name.substr(0, kKeyLength), entry.modifiedNs);
    } else if (IsTemporaryName(entry.name)) {
      handle.RemoveAbandoned(entry, now, kDeadTemporaryNs);
    }
  }
  return index;
}

bool PhotoCache::Poll() {
  if (taken_) return true;
  if (!read_.load()) return false;
  if (reader_.joinable()) reader_.join();
  const std::lock_guard lock(mutex_);
  index_ = std::move(readIndex_);
  taken_ = true;
  return true;
}

std::string PhotoCache::KeyOf(const ScannedPhoto& photo, std::string_view options) const {
  std::uint64_t hash = HashBytes(photo.path);
  hash = HashBytes(std::string_view("\0", 1), hash);
  hash = HashBytes(Bytes(photo.size), hash);
  hash = HashBytes(Bytes(photo.modifiedNs), hash);
  hash = HashBytes(identity_, hash);
  hash = HashBytes(std::string_view("\0", 1), hash);
  hash = HashBytes(options, hash);
  return Hex(hash);
}

std::filesystem::path PhotoCache::PicturePath(const std::string& key) const {
  return handle_.path() / (key + std::string(kPictureSuffix));
}

std::filesystem::path PhotoCache::CreateTemporary(const std::string& key) {
  // A name taken already (a file left behind, or planted) is passed over for the next.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string name = key + "." + Hex(nonce_++) + std::string(kTemporarySuffix);
    if (handle_.CreateNew(name)) return handle_.path() / name;
  }
  return {};
}

void PhotoCache::Drop(const std::filesystem::path& temporary) {
  const std::string name = temporary.filename().string();
  handle_.Release(name);
  handle_.Remove(name);
}

bool PhotoCache::Store(const std::string& key, const std::filesystem::path& temporary) {
  const std::string name = temporary.filename().string();
  const std::string picture = key + std::string(kPictureSuffix);
  const std::optional<std::uint64_t> size = handle_.SizeOf(name);
  handle_.Release(name);
  if (!size || *size > largestPicture_ || !handle_.Rename(name, picture)) {
    handle_.Remove(name);
    return false;
  }
  index_.pictures[key] = {picture, *size, FolderHandle::NowNs()};
  return true;
}

bool PhotoCache::Load(const std::string& key, OImg& picture) {
  const auto found = index_.pictures.find(key);
  if (found == index_.pictures.end()) return false;
  // The index may be older than the file: its size is read again, still before any byte of it.
  const std::optional<std::uint64_t> size = handle_.SizeOf(found->second.name);
  std::string problem;
  if (!size) {
    problem = "gone";
  } else if (*size > largestPicture_) {
    problem = std::to_string(*size) + " bytes, more than a picture of this screen can take";
  } else if (picture.LoadPicture(PicturePath(key), &problem)) {
    return true;
  }
  std::fprintf(stderr, "charveil: %s: %s; it is made again\n", PicturePath(key).string().c_str(), problem.c_str());
  Forget(key);
  return false;
}

void PhotoCache::MarkFailed(const std::string& key) {
  const std::string name = key + std::string(kFailedSuffix);
  if (index_.markers.contains(key) || !handle_.CreateNew(name)) return;
  handle_.Release(name);
  index_.markers[key] = FolderHandle::NowNs();
}

void PhotoCache::Forget(const std::string& key) {
  handle_.Remove(key + std::string(kPictureSuffix));
  index_.pictures.erase(key);
}

void PhotoCache::Touch(const std::string& key) {
  const auto found = index_.pictures.find(key);
  if (found == index_.pictures.end()) return;
  found->second.modifiedNs = FolderHandle::NowNs();
  handle_.SetModified(found->second.name, found->second.modifiedNs);
}

std::optional<std::int64_t> PhotoCache::ShownAt(const std::string& key) const {
  const auto found = index_.pictures.find(key);
  if (found == index_.pictures.end()) return std::nullopt;
  return found->second.modifiedNs;
}

void PhotoCache::Evict(std::span<const std::string> keep) { EvictFrom(index_, handle_, maxBytes_, keep); }

void PhotoCache::EvictFrom(Index& index, const FolderHandle& handle, std::uint64_t maxBytes,
                           std::span<const std::string> keep) {
  struct Candidate {
    std::int64_t shown;
    std::string key;
    bool marker;
  };
  std::uint64_t total = index.markers.size() * kMarkerBytes;
  for (const auto& [key, entry] : index.pictures) total += entry.size;
  if (total <= maxBytes && index.markers.size() <= kMaxMarkers) return;

  std::vector<Candidate> candidates;
  candidates.reserve(index.pictures.size() + index.markers.size());
  for (const auto& [key, entry] : index.pictures) {
    if (std::find(keep.begin(), keep.end(), key) == keep.end()) candidates.push_back({entry.modifiedNs, key, false});
  }
  for (const auto& [key, marked] : index.markers) candidates.push_back({marked, key, true});
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.shown < b.shown; });
  // Down to a sixteenth under the cap, so that a full cache is not sorted again after every conversion.
  const std::uint64_t target = maxBytes - maxBytes / 16;
  for (const Candidate& candidate : candidates) {
    if (total <= target && index.markers.size() <= kMaxMarkers) break;
    if (candidate.marker) {
      handle.Remove(candidate.key + std::string(kFailedSuffix));
      index.markers.erase(candidate.key);
      total -= kMarkerBytes;
    } else if (total > target) {
      const auto found = index.pictures.find(candidate.key);
      handle.Remove(found->second.name);
      total -= found->second.size;
      index.pictures.erase(found);
    }
  }
}

bool PhotoCache::HasRoom() const {
  const std::optional<std::uint64_t> free = handle_.FreeBytes();
  return !free || *free >= 2 * largestPicture_;
}

}  // namespace charveil

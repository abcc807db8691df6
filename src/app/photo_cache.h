// PhotoCache: the pictures converted from photos, one file per version of a
// photo, kept in a folder of their own between runs and held under a size cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace charveil {

// 64-bit FNV-1a, continued from `hash`.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);
// The hash of a file's content; 0 when it cannot be read or is no regular
// file (which is not waited for: a FIFO is refused at once).
std::uint64_t HashFileContent(const std::filesystem::path& file);

class PhotoCache {
 public:
  // `identity` names everything else a converted picture depends on (the
  // converter's version, the font's content, the grid, the options); a
  // change of it makes every key new. Files go least recently shown first
  // once they hold more than `maxBytes` together.
  PhotoCache(std::filesystem::path folder, std::string identity, std::uint64_t maxBytes);

  // The key of the photo as it is now: its absolute path, size and
  // modification time (nanoseconds) with the identity and the converter's
  // `options` for it. Empty when the photo cannot be looked at (gone, or no
  // regular file).
  std::string KeyOf(const std::filesystem::path& photo, std::string_view options = {}) const;

  std::filesystem::path PicturePath(const std::string& key) const;
  // A name in the folder to write the picture of `key` to, which no other
  // show sharing the folder uses; Store moves it into place.
  std::filesystem::path TemporaryPath(const std::string& key) const;
  bool Has(const std::string& key) const;
  // Puts a written temporary file in place as the picture of `key`, in one
  // rename, so the picture is either whole or absent.
  bool Store(const std::string& key, const std::filesystem::path& temporary);

  // A photo that failed to convert is not tried again until it changes
  // (a change gives it another key).
  bool HasFailed(const std::string& key) const;
  void MarkFailed(const std::string& key);
  // Drops the picture of `key` (it did not load), so it is converted again.
  void Forget(const std::string& key);
  // Records that the picture of `key` is being shown.
  void Touch(const std::string& key);
  // Removes the least recently shown pictures until the rest fit the cap;
  // the pictures of `keep` stay.
  void Evict(std::span<const std::string> keep);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string identity_;
  std::uint64_t maxBytes_;
  std::uint64_t nonce_;
};

}  // namespace charveil

// PhotoCache: the pictures converted from photos, one file per version of a
// photo, kept in a folder of their own between runs and held under a size cap.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/photo_jobs.h"
#include "art/picture.h"
#include "imaging/folder_handle.h"

namespace charveil {

// 64-bit FNV-1a, continued from `hash`.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);
// The hash of a file's content; 0 when it cannot be read or is no regular
// file (which is not waited for: a FIFO is refused at once).
std::uint64_t HashFileContent(const std::filesystem::path& file);
// The largest picture file a grid of `columns` x `rows` cells can need: its
// header, glyphs, and a colour plane JPEG at the worst its encoding can do.
std::uint64_t LargestPictureBytes(std::int32_t columns, std::int32_t rows);

class PhotoCache {
 public:
  // A failure marker costs a block of the cap, and no more than this many are kept.
  static constexpr std::uint64_t kMarkerBytes = 4096;
  static constexpr std::size_t kMaxMarkers = 4096;
  // A temporary file older than the longest conversion is dead, whoever made it.
  static constexpr std::int64_t kDeadTemporaryNs = std::int64_t{300} * 1000000000;

  // `identity` names everything else a converted picture depends on (the
  // converter's version, the font's content, the grid, the options); a
  // change of it makes every key new. Files go least recently shown first
  // once they hold more than `maxBytes` together; a picture file larger
  // than `largestPicture` is refused unread. The folder is opened here, and
  // its index is read on a thread of its own (see Poll).
  PhotoCache(const std::filesystem::path& folder, std::string identity, std::uint64_t maxBytes,
             std::uint64_t largestPicture);
  ~PhotoCache();
  PhotoCache(const PhotoCache&) = delete;
  PhotoCache& operator=(const PhotoCache&) = delete;

  // What the pictures are made for from now on (a new grid): new keys, and a
  // new largest picture; the pictures already stored stay until evicted.
  void SetIdentity(std::string identity, std::uint64_t largestPicture) {
    identity_ = std::move(identity);
    largestPicture_ = largestPicture;
  }
  // Takes the index once it is read: until then (false) nothing is known to
  // be cached. Reading it also removes the temporary files of shows that
  // are gone, and evicts down to the cap.
  bool Poll();

  // The key of the photo as the search saw it: its absolute path, size and
  // modification time with the identity and the converter's `options` for it.
  std::string KeyOf(const ScannedPhoto& photo, std::string_view options = {}) const;

  std::filesystem::path PicturePath(const std::string& key) const;
  // Makes an empty file in the folder for the picture of `key` to be
  // written to, under a name no other show sharing the folder uses; empty
  // when it cannot be made. Store moves it into place, Drop removes it.
  std::filesystem::path CreateTemporary(const std::string& key);
  void Drop(const std::filesystem::path& temporary);
  bool Has(const std::string& key) const { return index_.pictures.contains(key); }
  // Puts a written temporary file in place as the picture of `key`, in one
  // rename, so the picture is either whole or absent.
  bool Store(const std::string& key, const std::filesystem::path& temporary);
  // Reads the picture of `key`; false (and the file removed, to be made
  // again) when it is too large to be one or does not load.
  bool Load(const std::string& key, OImg& picture);

  // A photo that failed to convert is not tried again until it changes
  // (a change gives it another key).
  bool HasFailed(const std::string& key) const { return index_.markers.contains(key); }
  void MarkFailed(const std::string& key);
  // Drops the picture of `key` (it did not load), so it is converted again.
  void Forget(const std::string& key);
  // Records that the picture of `key` is being shown.
  void Touch(const std::string& key);
  // When the picture of `key` was last shown (on FolderHandle::NowNs's clock); none when it is not cached.
  std::optional<std::int64_t> ShownAt(const std::string& key) const;
  // Removes the least recently shown pictures and markers until the rest
  // fit the cap; the pictures of `keep` stay.
  void Evict(std::span<const std::string> keep);
  // Whether the folder's file system has room for another picture: a
  // conversion that failed without it says nothing about its photo.
  bool HasRoom() const;

  const std::filesystem::path& folder() const { return handle_.path(); }

 private:
  struct Index {
    std::unordered_map<std::string, FolderHandle::Entry> pictures;  // by key; modifiedNs: last shown
    std::unordered_map<std::string, std::int64_t> markers;          // by key: when marked
  };

  static Index ReadIndex(const FolderHandle& handle);
  static void EvictFrom(Index& index, const FolderHandle& handle, std::uint64_t maxBytes,
                        std::span<const std::string> keep);

  FolderHandle handle_;
  std::string identity_;
  std::uint64_t maxBytes_;
  std::uint64_t largestPicture_;
  std::uint64_t nonce_;

  Index index_;
  std::thread reader_;
  std::atomic<bool> read_{false};
  std::mutex mutex_;
  Index readIndex_;  // the reader's result, until Poll takes it
  bool taken_ = false;
};

}  // namespace charveil

// PhotoCache: the pictures converted from photos, one file per version of a
// photo, kept in a folder of their own between runs and held under a size cap.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Every call on the folder runs on the cache's own thread, in the order the
// calls were made: the show's thread only posts work and takes what is done
// (Poll). The index in memory answers Has, HasFailed and ShownAt at once.
class PhotoCache {
 public:
  // A failure marker costs a block of the cap, and no more than this many are kept.
  static constexpr std::uint64_t kMarkerBytes = 4096;
  static constexpr std::size_t kMaxMarkers = 4096;
  // A temporary file older than the longest conversion is dead, whoever made it.
  static constexpr std::int64_t kDeadTemporaryNs = std::int64_t{300} * 1000000000;
  // How long a stop waits for the work already posted (temporary files to
  // remove, stamps) before it leaves the thread behind in a folder that
  // does not answer.
  static constexpr std::chrono::milliseconds kStopGrace{300};
  // After a temporary file could not be made, the next try waits this long.
  static constexpr std::chrono::milliseconds kTemporaryRetry{1000};

  // How a preloaded picture stands.
  enum class Preloaded { Pending, Ready, Failed };

  // `identity` names everything else a converted picture depends on (the
  // converter's version, the font's content, the grid, the options); a
  // change of it makes every key new. Files go least recently shown first
  // once they hold more than `maxBytes` together; a picture file larger
  // than `largestPicture` is refused unread. The folder is opened here; its
  // index is the thread's first work (see Poll).
  PhotoCache(const std::filesystem::path& folder, std::string identity, std::uint64_t maxBytes,
             std::uint64_t largestPicture);
  // Waits, kStopGrace at most from Stop (or from now), for the work posted.
  ~PhotoCache();
  PhotoCache(const PhotoCache&) = delete;
  PhotoCache& operator=(const PhotoCache&) = delete;

  // What the pictures are made for from now on (a new grid): new keys, and a
  // new largest picture; the pictures already stored stay until evicted.
  void SetIdentity(std::string identity, std::uint64_t largestPicture) {
    identity_ = std::move(identity);
    largestPicture_ = largestPicture;
  }
  // Lets the thread end once it has done the work posted, without waiting
  // for it: the stop's other work goes on meanwhile.
  void Stop();
  // Takes what the thread has done: first the index (until it is read,
  // false, and nothing is known to be cached), then the ends of stores,
  // markers and reads. Reading the index also removes the temporary files
  // of shows that are gone, and evicts down to the cap.
  bool Poll();
  // Whether work is posted whose end only a later Poll takes.
  bool busy() const { return posted_ != taken_; }
  // Whether the thread has work queued or under way (its ends not yet all
  // ready for Poll).
  bool working() const;

  // The key of the photo as the search saw it: its absolute path, size and
  // modification time with the identity and the converter's `options` for it.
  std::string KeyOf(const ScannedPhoto& photo, std::string_view options = {}) const;

  std::filesystem::path PicturePath(const std::string& key) const;
  // An empty file in the folder for a picture to be written to, under a
  // name no other show sharing the folder uses. The first call asks the
  // thread for one and returns empty, as every call does until it is made
  // (one that cannot be made is asked for again a second later); a show
  // with nothing to convert makes none. Store moves it into place, Drop
  // removes it.
  std::filesystem::path TakeTemporary();
  void Drop(const std::filesystem::path& temporary);
  bool Has(const std::string& key) const { return index_.pictures.contains(key); }
  // Puts a written temporary file in place as the picture of `key`, in one
  // rename, so the picture is either whole or absent. Has knows it at once;
  // one too large to be a picture, or that cannot be put in place, is
  // forgotten again by a later Poll.
  void Store(const std::string& key, const std::filesystem::path& temporary);
  // Reads the picture of `key` ahead, after the work posted before it (its
  // Store), so that the show takes it from memory; one at a time: Pending
  // while this or another is read. Failed: it is not cached, is too large to
  // be a picture or did not load; the file is removed and the key
  // forgotten, to be made again (said once).
  Preloaded Preload(const std::string& key);
  // As Preload, and a Ready picture is moved into `picture`.
  Preloaded TakePreloaded(const std::string& key, OImg& picture);
  bool IsPreloaded(const std::string& key) const {
    return preload_.state == Preloaded::Ready && preload_.key == key;
  }

  // A photo that failed to convert is not tried again until it changes
  // (a change gives it another key).
  bool HasFailed(const std::string& key) const { return index_.markers.contains(key); }
  // With `onlyWithRoom`, the marker is made only when the folder's file
  // system has room for another picture: a conversion that failed without
  // it says nothing about its photo. Until the thread finds out, the key
  // counts as failed.
  void MarkFailed(const std::string& key, bool onlyWithRoom = false);
  // Drops the picture of `key`, so it is converted again.
  void Forget(const std::string& key);
  // Records that the picture of `key` is being shown.
  void Touch(const std::string& key);
  // When the picture of `key` was last shown (on FolderHandle::NowNs's clock); none when it is not cached.
  std::optional<std::int64_t> ShownAt(const std::string& key) const;
  // Whether a picture has been stored since the last Evict: the cache may be over its cap.
  bool evictDue() const { return evictDue_; }
  // Removes the least recently shown pictures and markers until the rest
  // fit the cap; the pictures of `keep` stay.
  void Evict(std::span<const std::string> keep);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Index {
    std::unordered_map<std::string, FolderHandle::Entry> pictures;  // by key; modifiedNs: last shown
    std::unordered_map<std::string, std::int64_t> markers;          // by key: when marked
  };
  enum class Work { ReadIndex, MakeTemporary, Drop, Store, Load, Mark, MarkWithRoom, Remove, Stamp };
  // One piece of work for the thread, and what it found.
  struct Task {
    Work work;
    std::string key{};
    std::string name{};  // the file it is about
    std::int64_t at = 0;  // Stamp: the time
    std::uint64_t largest = 0;
    bool done = false;  // Store, Load, MarkWithRoom, MakeTemporary: whether it was
    std::uint64_t size = 0;
    std::unique_ptr<Index> index{};  // ReadIndex
  };
  // What the cache and its thread share; the thread keeps it alive when a
  // stop leaves it behind.
  struct Shared;

  static Index ReadIndex(const FolderHandle& handle);
  // Takes from `index` what goes to fit `maxBytes`; the names of their files.
  static std::vector<std::string> EvictFrom(Index& index, std::uint64_t maxBytes, std::span<const std::string> keep);
  static void Run(const std::shared_ptr<Shared>& shared);
  static void Do(Shared& shared, Task& task);

  void Post(Task task);
  void Finish(Task& task);
  void RequestTemporary();

  std::filesystem::path folder_;
  std::string identity_;
  std::uint64_t maxBytes_;
  std::uint64_t largestPicture_;
  std::uint64_t nonce_;

  Index index_;
  bool read_ = false;
  bool evictDue_ = false;
  std::uint64_t posted_ = 0;  // work posted, and taken back done
  std::uint64_t taken_ = 0;
  std::vector<Task> taking_;
  struct {
    std::string key{};
    Preloaded state = Preloaded::Failed;  // Failed with no key: none asked for
  } preload_;
  struct {
    std::string name;  // made and not taken; empty: none
    bool asked = false;
    std::chrono::steady_clock::time_point failedAt{};
  } spare_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::optional<std::chrono::steady_clock::time_point> stoppedAt_;
};

}  // namespace charveil

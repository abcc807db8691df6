// PhotoCache: keys, the index, atomic stores, failure markers and eviction.
#include "app/photo_cache.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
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

// Sixteen digits and the closing null fill the 17 bytes. Padding with zeros and lower-case digits
// give the form IsKeyName asks for: 0x2a becomes "000000000000002a".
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
  // The length, 2 * 16 + 1 + 4 = 37 characters, is tested first, so the index and both substr
  // calls that follow stay inside the name.
  return name.size() == 2 * kKeyLength + 1 + kTemporarySuffix.size() && name.ends_with(kTemporarySuffix) &&
         name[kKeyLength] == '.' && IsHex(name.substr(0, kKeyLength)) && IsHex(name.substr(kKeyLength + 1, kKeyLength));
}

// The view points into `value` and does not own it, so it has to be used while the value lives;
// the callers hash it within the same expression.
std::string_view Bytes(const auto& value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

}  // namespace

// Passing an earlier result as `hash` continues it: hashing "ab" gives the same as hashing "a" and
// then "b" from that result. Empty input returns `hash` unchanged.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (const char byte : bytes) {
    // Where char is signed, a byte from 0x80 up would be widened with its sign and flip the upper
    // bits too; the cast keeps the result the same on every platform.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The file is hashed in pieces of 64 KiB, each continuing the last, so the piece size does not
// affect the result. A file that cannot be opened gives 0, an empty one the hash's starting value.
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
  // For 80 x 25 cells: 11 + 2000 + (96 * 41 = 3936) * 11 + 65536 = 110843 bytes. Store and Load
  // refuse a file larger than the limit the cache was given.
  return 11 + cells + plane * 11 + (std::uint64_t{64} << 10);
}

// What the cache and its thread both use. The thread holds its own reference, so this outlives the
// cache when the destructor has to detach. The mutex guards the two queues and the three flags;
// the handle and maxBytes are set before the thread starts and are then used by the thread alone.
struct PhotoCache::Shared {
  FolderHandle handle;
  std::uint64_t maxBytes = 0;
  std::mutex mutex;
  std::condition_variable wake;   // work posted, or the stop
  std::condition_variable ended;  // the thread is done after the stop
  std::deque<Task> todo;
  std::vector<Task> done;
  bool stopping = false;
  bool doing = false;  // a task is under way
  bool finished = false;
  // The thread's own: temporary files made and neither stored nor dropped,
  // removed at its end.
  std::vector<std::string> made;
  // The preloaded picture: the thread's while a Load runs, the cache's once
  // Poll has taken the Load back.
  OImg loaded;
};

PhotoCache::PhotoCache(const std::filesystem::path& folder, std::string identity, std::uint64_t maxBytes,
                       std::uint64_t largestPicture)
    : folder_(folder),
      identity_(std::move(identity)),
      maxBytes_(maxBytes),
      largestPicture_(largestPicture),
      // Tells this show's temporary files from those of another show (the
      // saver and its preview) writing into the same folder.
      nonce_(HashBytes(Bytes(this),
                       static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))),
      shared_(std::make_shared<Shared>()) {
  shared_->handle = FolderHandle(folder, nullptr);
  shared_->maxBytes = maxBytes;
  // Posted before anything else, and tasks run in the order posted, so the folder is read before
  // any other task changes it.
  Post({.work = Work::ReadIndex});
  thread_ = std::thread(Run, shared_);
}

// Asks the thread to end without waiting for it. Only the first call counts: the destructor's
// grace period runs from that moment, so an early Stop shortens the wait at the end.
void PhotoCache::Stop() {
  if (stoppedAt_) return;
  stoppedAt_ = std::chrono::steady_clock::now();
  const std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  shared_->wake.notify_one();
}

PhotoCache::~PhotoCache() {
  Stop();
  bool finished = false;
  {
    std::unique_lock lock(shared_->mutex);
    // The result is the predicate's value, so it is false only when the deadline passed with the
    // thread still at work.
    finished = shared_->ended.wait_until(lock, *stoppedAt_ + kStopGrace, [this] { return shared_->finished; });
  }
  // A folder that does not answer (a stalled share) keeps the thread; the
  // show goes on to its end without it.
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

// The thread's loop: it takes the oldest task, does it and queues it in `done` for Poll. A stop
// does not discard work; tasks already posted are finished first.
void PhotoCache::Run(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stopping || !shared->todo.empty(); });
    if (shared->todo.empty()) break;  // stopped, and all that was posted is done
    Task task = std::move(shared->todo.front());
    shared->todo.pop_front();
    shared->doing = true;
    // The disk work runs unlocked, so Post, Poll and working() do not wait for a slow folder.
    lock.unlock();
    Do(*shared, task);
    lock.lock();
    // Cleared under the same lock that queues the result, so once working() turns false, the
    // results are there for Poll.
    shared->doing = false;
    shared->done.push_back(std::move(task));
  }
  lock.unlock();
  // Without this, a spare temporary file that was never taken, or one taken and neither stored nor
  // dropped, would stay in the folder.
  for (const std::string& name : shared->made) {
    shared->handle.Release(name);
    shared->handle.Remove(name);
  }
  lock.lock();
  shared->finished = true;
  shared->ended.notify_all();
}

// Runs one task on the thread. It does not touch the cache's index_; outcomes are written into the
// task, and Finish applies them on the caller's side.
void PhotoCache::Do(Shared& shared, Task& task) {
  FolderHandle& handle = shared.handle;
  const auto unmade = [&] { std::erase(shared.made, task.name); };
  switch (task.work) {
    case Work::ReadIndex: {
      task.index = std::make_unique<Index>(ReadIndex(handle));
      // No picture is in use yet, so none is protected, and the index handed over already leaves
      // out what is removed here.
      for (const std::string& name : EvictFrom(*task.index, shared.maxBytes, {})) handle.Remove(name);
      break;
    }
    case Work::MakeTemporary:
      task.done = handle.CreateNew(task.name);
      // Only a file this thread created is noted, so the clean-up at the end cannot remove one
      // that was already there.
      if (task.done) shared.made.push_back(task.name);
      break;
    case Work::Drop:
      unmade();
      handle.Release(task.name);
      handle.Remove(task.name);
      break;
    case Work::Store: {
      unmade();
      const std::optional<std::uint64_t> size = handle.SizeOf(task.name);
      handle.Release(task.name);
      // The picture gets its final name only when its size is known and within the limit, so an
      // oversized file never appears under a key. Whatever fails here is removed below.
      task.done = size && *size <= task.largest && handle.Rename(task.name, task.key + std::string(kPictureSuffix));
      if (task.done) {
        task.size = *size;
      } else {
        handle.Remove(task.name);
      }
      break;
    }
    case Work::Load: {
      // The index may be older than the file: its size is read again, still before any byte of it.
      const std::optional<std::uint64_t> size = handle.SizeOf(task.name);
      const std::filesystem::path path = handle.path() / task.name;
      std::string problem;
      if (!size) {
        problem = "gone";
      } else if (*size > task.largest) {
        problem = std::to_string(*size) + " bytes, more than a picture of this screen can take";
      } else {
        // Written without the lock: Preload lets one Load run at a time, and the cache reads this
        // picture only after Poll has reported it ready.
        task.done = shared.loaded.LoadPicture(path, &problem);
      }
      if (!task.done) {
        std::fprintf(stderr, "charveil: %s: %s; it is made again\n", path.string().c_str(), problem.c_str());
        handle.Remove(task.name);
      }
      break;
    }
    case Work::MarkWithRoom: {
      const std::optional<std::uint64_t> free = handle.FreeBytes();
      // A failure on a nearly full disk may be the disk's fault, not the photo's, so no marker is
      // written then. With a limit of 110843 bytes, 221686 must be free; an unknown amount counts
      // as enough.
      task.done = !free || *free >= 2 * task.largest;
      if (task.done && handle.CreateNew(task.name)) handle.Release(task.name);
      break;
    }
    case Work::Mark:
      // The marker needs no content: ReadIndex takes the key from its name and the time from its
      // modification date.
      if (handle.CreateNew(task.name)) handle.Release(task.name);
      break;
    case Work::Remove:
      handle.Remove(task.name);
      break;
    case Work::Stamp:
      // The time shown is kept as the file's modification time, which is how the eviction order
      // carries over to the next run.
      handle.SetModified(task.name, task.at);
      break;
  }
}

void PhotoCache::Post(Task task) {
  const std::lock_guard lock(shared_->mutex);
  shared_->todo.push_back(std::move(task));
  ++posted_;
  shared_->wake.notify_one();
}

// Tells of tasks waiting or under way. Finished ones that Poll has not taken yet do not count.
bool PhotoCache::working() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->doing || !shared_->todo.empty();
}

// Sorts the folder's files by the form of their names into pictures, failure markers and old
// temporary files; files with other names are passed over.
PhotoCache::Index PhotoCache::ReadIndex(const FolderHandle& handle) {
  Index index;
  const std::int64_t now = FolderHandle::NowNs();
  for (FolderHandle::Entry& entry : handle.RegularFiles()) {
    if (IsKeyName(entry.name, kPictureSuffix)) {
      // The key is copied out in a statement of its own, before the entry and its name are moved
      // into the map.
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

// Takes over what the thread has finished and applies it to the index. Returns false until the
// folder has been read.
bool PhotoCache::Poll() {
  {
    const std::lock_guard lock(shared_->mutex);
    // Only the swap needs the lock; taking_ is empty here, so the thread gets an empty queue back.
    taking_.swap(shared_->done);
  }
  for (Task& task : taking_) Finish(task);
  taken_ += taking_.size();
  taking_.clear();
  return read_;
}

// Brings the index in line with what happened on disk. Store and the marking calls enter their
// result in advance, so a failure has to take it out again.
void PhotoCache::Finish(Task& task) {
  switch (task.work) {
    case Work::ReadIndex:
      index_ = std::move(*task.index);
      read_ = true;
      break;
    case Work::MakeTemporary:
      spare_.asked = false;
      if (task.done) {
        spare_.name = std::move(task.name);
      } else {
        spare_.failedAt = std::chrono::steady_clock::now();
      }
      break;
    case Work::Store:
      // The entry may have been forgotten or evicted since. Its Remove was then posted after the
      // Store, so the file goes as well and nothing is left to correct.
      if (const auto found = index_.pictures.find(task.key); found != index_.pictures.end()) {
        if (task.done) {
          found->second.size = task.size;
          // Until now the picture counted as 0 bytes; its real size may push the total over the
          // cap.
          evictDue_ = true;
        } else {
          index_.pictures.erase(found);
        }
      }
      break;
    case Work::Load:
      if (preload_.key == task.key) preload_.state = task.done ? Preloaded::Ready : Preloaded::Failed;
      if (!task.done) index_.pictures.erase(task.key);
      break;
    case Work::MarkWithRoom:
      // No marker was written, so the key is released and a later failure can be marked again.
      if (!task.done) index_.markers.erase(task.key);
      break;
    default:
      break;
  }
}

// Asks for one file ahead of need. `asked` stays set until Finish sees the answer, which keeps a
// second request from being posted meanwhile.
void PhotoCache::RequestTemporary() {
  // The first half tells this show's files apart, the second each of its files.
  const std::string name = Hex(HashBytes(Bytes(nonce_), nonce_)) + "." + Hex(nonce_) + std::string(kTemporarySuffix);
  ++nonce_;
  spare_.asked = true;
  Post({.work = Work::MakeTemporary, .name = name});
}

// A photo whose path, size or modification time changes gets a new key, as does a change of
// identity or options. The picture under the old key is then no longer asked for and ages until it
// is evicted.
std::string PhotoCache::KeyOf(const ScannedPhoto& photo, std::string_view options) const {
  std::uint64_t hash = HashBytes(photo.path);
  // The length is given because a view made from "\0" alone would be empty. The zero byte
  // separates neighbouring texts: identity "ab" with options "c" must not hash like "a" with "bc".
  hash = HashBytes(std::string_view("\0", 1), hash);
  hash = HashBytes(Bytes(photo.size), hash);
  hash = HashBytes(Bytes(photo.modifiedNs), hash);
  hash = HashBytes(identity_, hash);
  hash = HashBytes(std::string_view("\0", 1), hash);
  hash = HashBytes(options, hash);
  return Hex(hash);
}

std::filesystem::path PhotoCache::PicturePath(const std::string& key) const {
  return folder_ / (key + std::string(kPictureSuffix));
}

// Never waits for the disk: an empty path means that no file is ready, and the caller has to ask
// again later. After a failed creation, a new request waits for kTemporaryRetry.
std::filesystem::path PhotoCache::TakeTemporary() {
  if (!spare_.name.empty()) return folder_ / std::exchange(spare_.name, {});
  if (read_ && !spare_.asked && std::chrono::steady_clock::now() - spare_.failedAt >= kTemporaryRetry) {
    RequestTemporary();
  }
  return {};
}

void PhotoCache::Drop(const std::filesystem::path& temporary) {
  Post({.work = Work::Drop, .name = temporary.filename().string()});
}

void PhotoCache::Store(const std::string& key, const std::filesystem::path& temporary) {
  // Entered before the file has its name, so the picture can be asked for at once; a Load posted
  // now runs after the Store. The size stays 0 until Finish learns it.
  index_.pictures[key] = {key + std::string(kPictureSuffix), 0, FolderHandle::NowNs()};
  Post({.work = Work::Store, .key = key, .name = temporary.filename().string(), .largest = largestPicture_});
}

// Starts loading a picture, or tells how far it is. While one load is pending, the answer is
// Pending for any other key too. A finished picture under another key is given up for the new one.
PhotoCache::Preloaded PhotoCache::Preload(const std::string& key) {
  if (preload_.state == Preloaded::Pending) return Preloaded::Pending;  // one at a time
  if (preload_.key == key && preload_.state == Preloaded::Ready) return Preloaded::Ready;
  // A failed load is reported once and then cleared, so a later call for the same key starts
  // afresh if the picture has been made again.
  if (preload_.key == key || !Has(key)) {
    preload_ = {};
    return Preloaded::Failed;
  }
  preload_.key = key;
  preload_.state = Preloaded::Pending;
  Post({.work = Work::Load, .key = key, .name = index_.pictures.at(key).name, .largest = largestPicture_});
  return Preloaded::Pending;
}

PhotoCache::Preloaded PhotoCache::TakePreloaded(const std::string& key, OImg& picture) {
  const Preloaded state = Preload(key);
  if (state == Preloaded::Ready) {
    // No lock is needed: in the Ready state no Load is running, and none starts before preload_ is
    // cleared.
    picture.TakeContent(shared_->loaded);
    preload_ = {};
  }
  return state;
}

void PhotoCache::MarkFailed(const std::string& key, bool onlyWithRoom) {
  // A key already marked keeps its first time, and no second task is posted.
  if (index_.markers.contains(key)) return;
  index_.markers[key] = FolderHandle::NowNs();
  Post({.work = onlyWithRoom ? Work::MarkWithRoom : Work::Mark, .key = key,
        .name = key + std::string(kFailedSuffix), .largest = largestPicture_});
}

void PhotoCache::Forget(const std::string& key) {
  const auto found = index_.pictures.find(key);
  if (found == index_.pictures.end()) return;
  Post({.work = Work::Remove, .name = found->second.name});
  index_.pictures.erase(found);
}

// Makes the picture the newest in the eviction order; the index and the file get the same time.
void PhotoCache::Touch(const std::string& key) {
  const auto found = index_.pictures.find(key);
  if (found == index_.pictures.end()) return;
  found->second.modifiedNs = FolderHandle::NowNs();
  Post({.work = Work::Stamp, .name = found->second.name, .at = found->second.modifiedNs});
}

std::optional<std::int64_t> PhotoCache::ShownAt(const std::string& key) const {
  const auto found = index_.pictures.find(key);
  if (found == index_.pictures.end()) return std::nullopt;
  return found->second.modifiedNs;
}

// The index forgets the entries at once, while the files go later on the thread. Pictures whose
// keys are in `keep` stay.
void PhotoCache::Evict(std::span<const std::string> keep) {
  evictDue_ = false;
  for (std::string& name : EvictFrom(index_, maxBytes_, keep)) Post({.work = Work::Remove, .name = std::move(name)});
}

// Removes entries from the index, the longest unshown first, and returns the names of the files to
// delete. With a cap of 1600 bytes the target is 1500: a total of 1550 removes nothing, while 1700
// with a 300-byte picture as the oldest drops to 1400 and stops.
std::vector<std::string> PhotoCache::EvictFrom(Index& index, std::uint64_t maxBytes, std::span<const std::string> keep) {
  struct Candidate {
    std::int64_t shown;
    // A copy, because the map entry it comes from is erased while the list is still in use.
    std::string key;
    bool marker;
  };
  std::vector<std::string> gone;
  std::uint64_t total = index.markers.size() * kMarkerBytes;
  for (const auto& [key, entry] : index.pictures) total += entry.size;
  if (total <= maxBytes && index.markers.size() <= kMaxMarkers) return gone;

  std::vector<Candidate> candidates;
  candidates.reserve(index.pictures.size() + index.markers.size());
  for (const auto& [key, entry] : index.pictures) {
    // Kept pictures still count in the total, so it can remain above the cap when they alone
    // exceed it.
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
      gone.push_back(candidate.key + std::string(kFailedSuffix));
      index.markers.erase(candidate.key);
      // Cannot wrap below zero, since each amount taken off was added to the total above.
      total -= kMarkerBytes;
    } else if (total > target) {
      // When only the number of markers is too high, pictures are passed over and markers alone
      // are removed.
      const auto found = index.pictures.find(candidate.key);
      gone.push_back(found->second.name);
      total -= found->second.size;
      index.pictures.erase(found);
    }
  }
  return gone;
}

}  // namespace charveil

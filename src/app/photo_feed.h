// PhotoFeed: the user's photos as pictures for the show. It deals the photos
// of a folder from a shuffled deck, has the next ones converted ahead in the
// background into the cache, and hands over those that are ready; the show
// asks it once per tick and never waits for it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/photo_cache.h"
#include "app/photo_jobs.h"
#include "app/picture_deck.h"
#include "art/picture.h"
#include "art/random.h"

namespace charveil {

struct PhotoSettings {
  std::filesystem::path folder;     // empty: no photos
  std::filesystem::path converter;  // the charveil-tool program
  std::filesystem::path cacheFolder;
  std::uint64_t cacheBytes = std::uint64_t{256} << 20;
  std::string converterVersion;  // changes whenever the converter may convert differently
  bool fill = false;  // cover the grid (cut at two sides) where little is cut, instead of fitting inside it
};

class PhotoFeed {
 public:
  static constexpr std::size_t kAhead = 2;            // photos converted ahead of the one shown
  // Photos dealt and waiting for their conversion, at most: past a slow
  // conversion the deal goes on, and the cached photos behind it are shown.
  static constexpr std::size_t kWaiting = 8;
  // A photo that hit a limit of its conversion waits this long before it is
  // tried again, changed or not, and twice as long after each such failure,
  // up to kLongestLimitWaitMs.
  static constexpr std::uint32_t kFirstLimitWaitMs = 60000;
  static constexpr std::uint32_t kLongestLimitWaitMs = 6 * 3600 * 1000;
  // A run opens with the photos not shown in this long (by the cache's
  // stamps); those shown since come after them, least recently shown first.
  static constexpr std::int64_t kRecentlyShownNs = std::int64_t{3600} * 1000000000;
  static constexpr std::size_t kManyPhotos = 20;      // from this many candidates on, small ones are left out
  static constexpr std::int32_t kSmallestSide = 200;  // pixels
  static constexpr std::uint32_t kRescanMs = 10000;   // at least this long between two searches of the folder
  static constexpr int kDealsPerPoll = 16;            // photos looked up in the cache per tick, at most
  // While it is busy the show polls it at least this often (100 ms), also in
  // a pause that draws nothing: ten wake-ups a second only while photos are
  // being found or converted.
  static constexpr std::int32_t kBusyPollTicks = 20;

  // `font` is the font file the pictures are made for, `gridWidth` x
  // `gridHeight` cells the screen it fills. The deck draws from `random`.
  PhotoFeed(PhotoJobs& jobs, const PhotoSettings& settings, const std::filesystem::path& font,
            std::int32_t gridWidth, std::int32_t gridHeight, SharedRandom& random);
  ~PhotoFeed();
  PhotoFeed(const PhotoFeed&) = delete;
  PhotoFeed& operator=(const PhotoFeed&) = delete;

  // Collects finished work and starts the next; `nowMs` is the show's clock.
  void Poll(std::uint32_t nowMs);
  // Hands the next converted photo, read ahead, to `picture`; false when
  // none is ready in memory (a cached picture that does not load is
  // dropped, to be converted again).
  bool LoadReady(OImg& picture);
  // Ends the conversion and the search at once.
  void Stop();
  // Converts for a grid of `gridWidth` x `gridHeight` cells from now on; photos converted for the previous
  // grid and not yet shown are given up (the conversion under way still finishes).
  void SetGrid(std::int32_t gridWidth, std::int32_t gridHeight);

  bool anyReady() const { return !ready_.empty() && cache_.IsPreloaded(ready_.front()); }
  // Whether the cache's index is read: before it, no photo is dealt.
  bool cacheRead() const { return cacheRead_; }
  // Whether the cache's thread has work queued or under way.
  bool cacheWorking() const { return cache_.working(); }
  // Whether the cache has answers, ready or not, that no Poll has taken back.
  bool cachePending() const { return cache_.busy(); }
  // Whether work is under way (the cache's, a search, a conversion, photos
  // waiting for one) whose end only a later Poll collects.
  bool busy() const {
    return !stopped_ && (cache_.busy() || !cacheRead_ || !everScanned_ || scanning_ || scanWaiting_ ||
                         !converting_.key.empty() || !queued_.empty());
  }

 private:
  struct Pending {
    std::filesystem::path photo;
    std::string key;
  };

  struct LimitWait {
    int failures = 0;
    std::uint32_t sinceMs = 0;
    std::uint32_t waitMs = 0;
  };

  bool DealOne(std::uint32_t nowMs);
  // The cards of the photos shown recently, least recently shown first.
  std::vector<std::int32_t> RecentlyShown() const;
  void StartScan(std::uint32_t nowMs);
  void StartNextConversion();
  void FinishConversion(PhotoJobs::Conversion result, std::uint32_t nowMs);
  std::vector<std::string> KeysInUse() const;

  PhotoJobs& jobs_;
  PhotoSettings settings_;
  std::filesystem::path font_;
  SharedRandom& random_;
  std::int32_t gridWidth_;
  std::int32_t gridHeight_;
  std::uint64_t fontHash_;
  PhotoCache cache_;

  std::vector<ScannedPhoto> photos_;   // the candidates of the current round
  std::vector<ScannedPhoto> scanned_;  // those of the latest search, for the next round
  bool scanning_ = false;
  bool scanWaiting_ = false;  // scanned_ holds a search not yet used
  bool everScanned_ = false;
  bool cacheRead_ = false;
  bool firstRound_ = true;
  std::uint32_t scanStartMs_ = 0;
  PictureDeck deck_;
  std::string lastDealt_;
  std::string options_;  // converter options that depend on the folder (the smallest side)

  std::deque<Pending> queued_;  // to be converted, in deck order
  Pending converting_;          // key empty: none
  std::filesystem::path temporary_;
  std::deque<std::string> ready_;  // keys of converted photos, in deck order
  std::string shown_;
  std::unordered_map<std::string, LimitWait> limited_;  // by photo path (UTF-8)
  bool stopped_ = false;
};

}  // namespace charveil

// PhotoFeed: dealing, converting ahead and handing over photos.
#include "app/photo_feed.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "imaging/path_text.h"

namespace charveil {
namespace {

std::string Identity(const PhotoSettings& settings, std::uint64_t fontHash, std::int32_t gridWidth,
                     std::int32_t gridHeight) {
  return settings.converterVersion + "|font " + std::to_string(fontHash) + "|grid " +
         std::to_string(gridWidth) + "x" + std::to_string(gridHeight) + (settings.fill ? "|fill" : "");
}

}  // namespace

PhotoFeed::PhotoFeed(PhotoJobs& jobs, const PhotoSettings& settings, const std::filesystem::path& font,
                     std::int32_t gridWidth, std::int32_t gridHeight, SharedRandom& random)
    : jobs_(jobs),
      settings_(settings),
      font_(font),
      random_(random),
      gridWidth_(gridWidth),
      gridHeight_(gridHeight),
      fontHash_(HashFileContent(font)),
      cache_(settings.cacheFolder, Identity(settings, fontHash_, gridWidth, gridHeight), settings.cacheBytes,
             LargestPictureBytes(gridWidth, gridHeight)) {}

void PhotoFeed::SetGrid(std::int32_t gridWidth, std::int32_t gridHeight) {
  if (gridWidth == gridWidth_ && gridHeight == gridHeight_) return;
  gridWidth_ = gridWidth;
  gridHeight_ = gridHeight;
  // The folder and its index stay: pictures of the old grid keep their keys until evicted.
  cache_.SetIdentity(Identity(settings_, fontHash_, gridWidth, gridHeight), LargestPictureBytes(gridWidth, gridHeight));
  ready_.clear();
  queued_.clear();
}

PhotoFeed::~PhotoFeed() { Stop(); }

void PhotoFeed::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // The cache's thread ends its work while the jobs end theirs.
  if (!temporary_.empty()) cache_.Drop(temporary_);
  temporary_.clear();
  cache_.Stop();
  jobs_.StopAll();
}

void PhotoFeed::StartScan(std::uint32_t nowMs) {
  // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 is 16 ms.
  if (scanning_ || (everScanned_ && nowMs - scanStartMs_ < kRescanMs)) return;
  jobs_.StartScan(settings_.folder);
  scanning_ = true;
  everScanned_ = true;
  scanStartMs_ = nowMs;
}

void PhotoFeed::Poll(std::uint32_t nowMs) {
  if (stopped_) return;
  cacheRead_ = cache_.Poll();
  if (!everScanned_) StartScan(nowMs);
  if (scanning_ && jobs_.TakeScan(&scanned_)) {
    scanning_ = false;
    scanWaiting_ = true;
  }
  if (!converting_.key.empty()) {
    const PhotoJobs::Conversion result = jobs_.PollConversion();
    if (result != PhotoJobs::Conversion::Idle && result != PhotoJobs::Conversion::Running) {
      FinishConversion(result, nowMs);
    }
  }
  if (!cacheRead_) return;  // until the index is read, every photo would look new
  for (int deal = 0; deal < kDealsPerPoll; ++deal) {
    // Past a running conversion the deal goes on, up to kWaiting photos, so
    // that the cached ones behind a slow one are shown meanwhile.
    // Within the round only: the next one would bring the waiting photos again.
    const bool converting = !converting_.key.empty();
    const std::size_t ahead = ready_.size() + queued_.size() + (converting ? 1 : 0);
    const bool pastConversion = converting && queued_.size() < kWaiting && !deck_.RoundOver();
    if (ready_.size() >= kAhead || (ahead >= kAhead && !pastConversion)) break;
    if (!DealOne(nowMs)) break;
  }
  StartNextConversion();
  if (cache_.evictDue()) cache_.Evict(KeysInUse());
  // The next picture to show is read ahead, so the show takes it from
  // memory; one that does not load is converted again in a later round.
  while (!ready_.empty() && cache_.Preload(ready_.front()) == PhotoCache::Preloaded::Failed) ready_.pop_front();
}

bool PhotoFeed::DealOne(std::uint32_t nowMs) {
  if (deck_.RoundOver()) {
    if (scanWaiting_) {
      photos_ = std::move(scanned_);
      scanned_.clear();
      scanWaiting_ = false;
    }
    // Without a newer search the round deals the photos of the last one again.
    if (photos_.empty()) {
      StartScan(nowMs);
      return false;
    }
    const auto found = std::find_if(photos_.begin(), photos_.end(),
                                    [&](const ScannedPhoto& photo) { return photo.path == lastDealt_; });
    const std::int32_t avoid = found == photos_.end() ? -1 : static_cast<std::int32_t>(found - photos_.begin());
    deck_.Shuffle(static_cast<std::int32_t>(photos_.size()), avoid, random_);
    options_ = photos_.size() >= kManyPhotos ? std::to_string(kSmallestSide) : std::string();
    // A restart (a saver daemon starts its saver anew every few minutes)
    // does not bring back first what the runs before it have just shown.
    if (firstRound_) deck_.SendToBack(RecentlyShown());
    firstRound_ = false;
  }
  const ScannedPhoto& photo = photos_[static_cast<std::size_t>(deck_.Deal())];
  lastDealt_ = photo.path;
  // The folder is searched again while the last photos of the round are
  // converted, so that new photos join the next round.
  if (deck_.RoundOver()) StartScan(nowMs);

  const auto limited = limited_.find(photo.path);
  if (limited != limited_.end() && nowMs - limited->second.sinceMs < limited->second.waitMs) return true;
  std::string key = cache_.KeyOf(photo, options_);
  const auto waiting = [&](const std::string& k) {
    return k == converting_.key || std::any_of(queued_.begin(), queued_.end(), [&](const Pending& p) { return p.key == k; });
  };
  if (cache_.Has(key)) {
    ready_.push_back(std::move(key));
  } else if (!cache_.HasFailed(key) && !waiting(key)) {
    queued_.push_back({PathFromUtf8(lastDealt_), std::move(key)});
  }
  return true;
}

std::vector<std::int32_t> PhotoFeed::RecentlyShown() const {
  const std::int64_t now = FolderHandle::NowNs();
  std::vector<std::pair<std::int64_t, std::int32_t>> shown;
  for (std::size_t card = 0; card < photos_.size(); ++card) {
    const std::optional<std::int64_t> at = cache_.ShownAt(cache_.KeyOf(photos_[card], options_));
    if (at && now - *at < kRecentlyShownNs) shown.emplace_back(*at, static_cast<std::int32_t>(card));
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::int32_t> cards;
  cards.reserve(shown.size());
  for (const auto& [at, card] : shown) cards.push_back(card);
  return cards;
}

void PhotoFeed::StartNextConversion() {
  if (!converting_.key.empty() || queued_.empty()) return;
  // The file to write to is made on the cache's thread; until it is there,
  // the photo waits.
  temporary_ = cache_.TakeTemporary();
  if (temporary_.empty()) return;
  Pending next = std::move(queued_.front());
  queued_.pop_front();
  // One thread: the conversion runs beside the show, which keeps the other cores.
  std::vector<std::string> arguments = {Utf8FromPath(settings_.converter), "convert", Utf8FromPath(next.photo),
                                        "--font", Utf8FromPath(font_), "--out", Utf8FromPath(temporary_),
                                        "--fill-screen", "--threads", "1", "--grid",
                                        std::to_string(gridWidth_) + "x" + std::to_string(gridHeight_)};
  if (settings_.fill) arguments.push_back("--cover");
  if (!options_.empty()) {
    arguments.push_back("--min-size");
    arguments.push_back(options_);
  }
  // A converter that does not start says nothing about the photo: no marker.
  if (jobs_.StartConversion(arguments)) {
    converting_ = std::move(next);
  } else {
    cache_.Drop(temporary_);
    temporary_.clear();
  }
}

void PhotoFeed::FinishConversion(PhotoJobs::Conversion result, std::uint32_t nowMs) {
  const std::string photo = Utf8FromPath(converting_.photo);
  if (result == PhotoJobs::Conversion::Succeeded) {
    // A picture that cannot be put in place (a full disk) is forgotten by
    // the cache, fails to load and is converted again in a later round:
    // not the photo's fault.
    cache_.Store(converting_.key, temporary_);
    ready_.push_back(converting_.key);
    limited_.erase(photo);
  } else {
    cache_.Drop(temporary_);
    if (result == PhotoJobs::Conversion::FailedByLimit) {
      // Changing the photo does not shorten the wait: a file that costs a
      // whole budget once will likely do so again.
      LimitWait& wait = limited_[photo];
      ++wait.failures;
      wait.sinceMs = nowMs;
      wait.waitMs = kFirstLimitWaitMs;
      for (int doubled = 1; doubled < wait.failures && wait.waitMs < kLongestLimitWaitMs; ++doubled) wait.waitMs *= 2;
      wait.waitMs = std::min(wait.waitMs, kLongestLimitWaitMs);
      cache_.MarkFailed(converting_.key);
    } else if (result == PhotoJobs::Conversion::Failed) {
      // A picture that could not be written (a full disk) is not the
      // photo's fault: it is converted again in a later round.
      cache_.MarkFailed(converting_.key, true);
    }
  }
  temporary_.clear();
  converting_ = {};
}

std::vector<std::string> PhotoFeed::KeysInUse() const {
  std::vector<std::string> keys(ready_.begin(), ready_.end());
  if (!shown_.empty()) keys.push_back(shown_);
  return keys;
}

bool PhotoFeed::LoadReady(OImg& picture) {
  while (!ready_.empty()) {
    const PhotoCache::Preloaded state = cache_.TakePreloaded(ready_.front(), picture);
    if (state == PhotoCache::Preloaded::Pending) return false;
    std::string key = std::move(ready_.front());
    ready_.pop_front();
    if (state == PhotoCache::Preloaded::Ready) {
      cache_.Touch(key);
      shown_ = std::move(key);
      if (!ready_.empty()) cache_.Preload(ready_.front());
      return true;
    }
  }
  return false;
}

}  // namespace charveil

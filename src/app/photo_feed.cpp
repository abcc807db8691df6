// PhotoFeed: dealing, converting ahead and handing over photos.
#include "app/photo_feed.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "imaging/path_text.h"

namespace charveil {
namespace {

std::string Identity(const PhotoSettings& settings, const std::filesystem::path& font, std::int32_t gridWidth,
                     std::int32_t gridHeight) {
  return settings.converterVersion + "|font " + std::to_string(HashFileContent(font)) + "|grid " +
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
      cache_(settings.cacheFolder, Identity(settings, font, gridWidth, gridHeight), settings.cacheBytes) {}

void PhotoFeed::SetGrid(std::int32_t gridWidth, std::int32_t gridHeight) {
  if (gridWidth == gridWidth_ && gridHeight == gridHeight_) return;
  gridWidth_ = gridWidth;
  gridHeight_ = gridHeight;
  cache_ = PhotoCache(settings_.cacheFolder, Identity(settings_, font_, gridWidth, gridHeight), settings_.cacheBytes);
  ready_.clear();
  queued_.clear();
}

PhotoFeed::~PhotoFeed() { Stop(); }

void PhotoFeed::Stop() {
  if (stopped_) return;
  stopped_ = true;
  jobs_.StopAll();
  if (!temporary_.empty()) {
    std::error_code error;
    std::filesystem::remove(temporary_, error);
  }
}

void PhotoFeed::StartScan(std::uint32_t nowMs) {
  if (scanning_ || (everScanned_ && nowMs - scanStartMs_ < kRescanMs)) return;
  jobs_.StartScan(settings_.folder);
  scanning_ = true;
  everScanned_ = true;
  scanStartMs_ = nowMs;
}

void PhotoFeed::Poll(std::uint32_t nowMs) {
  if (stopped_) return;
  if (!everScanned_) StartScan(nowMs);
  if (scanning_ && jobs_.TakeScan(&scanned_)) {
    scanning_ = false;
    scanWaiting_ = true;
  }
  if (!converting_.key.empty()) {
    const PhotoJobs::Conversion result = jobs_.PollConversion();
    if (result == PhotoJobs::Conversion::Succeeded || result == PhotoJobs::Conversion::Failed) {
      FinishConversion(result);
    }
  }
  for (int deal = 0; deal < kDealsPerPoll; ++deal) {
    const std::size_t ahead = ready_.size() + queued_.size() + (converting_.key.empty() ? 0 : 1);
    if (ahead >= kAhead || !DealOne(nowMs)) break;
  }
  StartNextConversion();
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
    const auto found = std::find(photos_.begin(), photos_.end(), lastDealt_);
    const std::int32_t avoid = found == photos_.end() ? -1 : static_cast<std::int32_t>(found - photos_.begin());
    deck_.Shuffle(static_cast<std::int32_t>(photos_.size()), avoid, random_);
    options_ = photos_.size() >= kManyPhotos ? std::to_string(kSmallestSide) : std::string();
  }
  lastDealt_ = photos_[static_cast<std::size_t>(deck_.Deal())];
  // The folder is searched again while the last photos of the round are
  // converted, so that new photos join the next round.
  if (deck_.RoundOver()) StartScan(nowMs);

  std::string key = cache_.KeyOf(lastDealt_, options_);
  if (key.empty()) return true;  // gone since the search
  if (cache_.Has(key)) {
    ready_.push_back(std::move(key));
  } else if (!cache_.HasFailed(key)) {
    queued_.push_back({lastDealt_, std::move(key)});
  }
  return true;
}

void PhotoFeed::StartNextConversion() {
  if (!converting_.key.empty() || queued_.empty()) return;
  Pending next = std::move(queued_.front());
  queued_.pop_front();
  temporary_ = cache_.TemporaryPath(next.key);
  std::vector<std::string> arguments = {Utf8FromPath(settings_.converter), "convert", Utf8FromPath(next.photo),
                                        "--font", Utf8FromPath(font_), "--out", Utf8FromPath(temporary_),
                                        "--fill-screen", "--grid",
                                        std::to_string(gridWidth_) + "x" + std::to_string(gridHeight_)};
  if (settings_.fill) arguments.push_back("--cover");
  if (!options_.empty()) {
    arguments.push_back("--min-size");
    arguments.push_back(options_);
  }
  // A converter that does not start says nothing about the photo: no marker.
  if (jobs_.StartConversion(arguments)) converting_ = std::move(next);
}

void PhotoFeed::FinishConversion(PhotoJobs::Conversion result) {
  if (result == PhotoJobs::Conversion::Succeeded && cache_.Store(converting_.key, temporary_)) {
    ready_.push_back(converting_.key);
    cache_.Evict(KeysInUse());
  } else {
    std::error_code error;
    std::filesystem::remove(temporary_, error);
    cache_.MarkFailed(converting_.key);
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
    std::string key = std::move(ready_.front());
    ready_.pop_front();
    if (picture.LoadPicture(cache_.PicturePath(key))) {
      cache_.Touch(key);
      shown_ = std::move(key);
      return true;
    }
    cache_.Forget(key);
  }
  return false;
}

}  // namespace charveil

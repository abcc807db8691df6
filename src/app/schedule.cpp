// The picture schedule: picture list, effect order and the tick.
#include "app/schedule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <utility>

#include "app/photo_feed.h"
#include "app/report_error.h"
#include "art/random.h"

namespace charveil {

bool MatchesPicturePattern(std::string_view name) {
  if (name == "." || name == "..") return false;
  constexpr std::string_view kSuffix = ".asc";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

PictureSchedule::PictureSchedule(platform::Host& host, std::filesystem::path directory)
    : host_(host), directory_(std::move(directory)) {}

bool PictureSchedule::BuildPictureList() {
  std::error_code error;
  std::filesystem::directory_iterator entries(directory_.empty() ? "." : directory_, error);
  if (error) return false;
  const std::size_t before = pictureNames.size();
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    // Names are matched as UTF-8 and kept in the platform's own form, so
    // that no name is lost in a code page it cannot be written in.
    std::filesystem::path name = entries->path().filename();
    const std::u8string utf8 = name.u8string();
    if (MatchesPicturePattern({reinterpret_cast<const char*>(utf8.data()), utf8.size()})) {
      pictureNames.push_back(std::move(name));
    }
  }
  return pictureNames.size() > before;
}

void PictureSchedule::ShuffleEffects() {
  reveal.random.Seed(host_.Milliseconds());
  for (std::int32_t i = 0; i < kEffectCount; ++i) effectOrder[i] = i;
  for (std::int32_t k = kEffectCount - 1; k >= 1; --k) {
    const std::int32_t j = std::min(ScaleRandom(reveal.random.Next(), kEffectCount), kEffectCount - 1);
    std::swap(effectOrder[k], effectOrder[j]);
  }
}

std::int32_t PictureSchedule::ChooseFirstPicture() {
  const auto count = static_cast<std::int32_t>(pictureNames.size());
  const std::int32_t first = std::min(ScaleRandom(reveal.random.Next(), count), count - 1);
  deck.StartedWith(first);
  return first;
}

bool PictureSchedule::LoadNextPicture(OImg& picture) {
  if (photos != nullptr && photos->LoadReady(picture)) {
    layout.Place(picture);
    return true;
  }
  if (pictureNames.empty()) return false;
  const auto count = static_cast<std::int32_t>(pictureNames.size());
  return LoadPictureOrSkip(picture, static_cast<std::size_t>(deck.Next(count, reveal.random)));
}

std::filesystem::path PictureSchedule::PicturePath(std::size_t index) const {
  return directory_ / pictureNames[index];
}

bool PictureSchedule::LoadPictureOrSkip(OImg& picture, std::size_t index) {
  while (index < pictureNames.size()) {
    std::string problem;
    const std::filesystem::path path = PicturePath(index);
    if (picture.LoadPicture(path, &problem)) {
      layout.Place(picture);
      return true;
    }
    std::fprintf(stderr, "charveil: %s: %s; skipped\n", path.string().c_str(), problem.c_str());
    pictureNames.erase(pictureNames.begin() + static_cast<std::ptrdiff_t>(index));
    if (pictureNames.empty()) break;
    // The deck's cards are indices into the list, which has just shifted:
    // a new deck starts with the picture tried in this one's place.
    deck = PictureDeck();
    index = static_cast<std::size_t>(ChooseFirstPicture());
  }
  return false;
}

bool PictureSchedule::ScheduleTick(OImg& picture, OBitmap& backBuffer, const OFnt& font) {
  if (introCounter < kIntroEnd) introCounter += 2;
  if (introCounter >= kIntroEnd) Step(effectOrder[effectIndex], picture, backBuffer, font, reveal);
  if (picture.phaseOneDone == 1 && picture.complete != 0) ++holdTicks;
  if (holdTicks <= holdLimit) return true;

  if (!LoadNextPicture(picture)) {
    std::fprintf(stderr, "charveil: no picture in %s can be loaded\n", directory_.string().c_str());
    ReportError(host_, "Image loading error");
    return false;
  }
  ResetReveal(picture, reveal.random);
  if (++effectIndex == kEffectCount) {
    effectIndex = 0;
    ShuffleEffects();
  }
  holdTicks = 0;
  return true;
}

std::int32_t PictureSchedule::TicksUntilChange(const OImg& picture) const {
  // introCounter rises by 2 a tick; the first step is on the tick that takes it to kIntroEnd or beyond.
  if (introCounter < kIntroEnd) return (kIntroEnd - introCounter + 1) / 2;
  const bool complete = picture.phaseOneDone == 1 && picture.complete != 0;
  if (!complete || !RevealSettled(picture)) return 1;
  // The switch comes on the tick that takes holdTicks past holdLimit, and
  // the next picture's first step on the tick after it.
  return std::max(holdLimit + 2 - holdTicks, 1);
}

}  // namespace charveil

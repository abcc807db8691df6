// PictureSchedule: which picture files exist, which picture and which reveal
// effect come next, when the intro is over and how long a finished picture
// stays. Everything is counted in frame ticks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/picture_deck.h"
#include "app/screen_layout.h"
#include "art/effects.h"
#include "art/reveal.h"
#include "platform/platform.h"

namespace charveil {

class PhotoFeed;

// Whether a directory entry counts as a picture file ("*.asc", letter case
// ignored as the platform that made the files does); "." and ".." never do.
bool MatchesPicturePattern(std::string_view name);

class PictureSchedule {
 public:
  static constexpr std::int32_t kIntroEnd = 1024;  // introCounter from which effects run
  static constexpr std::int32_t kHoldTicks = 400;  // a complete picture is replaced after this many more
  static constexpr std::int32_t kTicksPerSecond = 200;  // at the 5 ms frame interval

  std::int32_t effectIndex = 0;
  std::vector<std::filesystem::path> pictureNames;
  std::int32_t effectOrder[kEffectCount] = {};
  std::int32_t introCounter = 1;
  std::int32_t holdTicks = 0;
  std::int32_t holdLimit = kHoldTicks;  // --hold
  RevealContext reveal;  // the shared random generator and the effects' own state
  PictureDeck deck;      // the order of the pictures after the first
  PhotoFeed* photos = nullptr;  // the user's photos, shown instead of the bundled pictures when ready
  ScreenLayout layout;          // where each picture loaded is placed

  // The clock seeds the generator; pictures are looked for in `directory`.
  PictureSchedule(platform::Host& host, std::filesystem::path directory);

  // Lists the picture files of the directory; false when there is none.
  bool BuildPictureList();
  // Seeds the generator from the clock and shuffles the effect order.
  void ShuffleEffects();
  // A random index into pictureNames (which must not be empty); the deck
  // counts it as dealt.
  std::int32_t ChooseFirstPicture();
  // Loads the next picture: a ready photo, else the next of the deck.
  bool LoadNextPicture(OImg& picture);
  // Where a name of pictureNames is read from.
  std::filesystem::path PicturePath(std::size_t index) const;
  // Loads entry `index` of pictureNames into `picture`. A file that cannot
  // be loaded is named on stderr with the reason, dropped from the list, and
  // another entry, picked at random, is tried in its place: one bad file
  // never ends the show. False when no entry loads (the list is empty then).
  bool LoadPictureOrSkip(OImg& picture, std::size_t index);
  // One tick. False when no picture could be loaded any more: the error has
  // been reported and the show must end.
  bool ScheduleTick(OImg& picture, OBitmap& backBuffer, const OFnt& font);
  // How many ticks from now until the next one that may draw: during the
  // intro, and while a picture whose every cell is drawn is held, the tick
  // of the next effect step that can draw; else 1. Ticks in between still
  // run (they move the hold and the generator on) but draw nothing.
  std::int32_t TicksUntilChange(const OImg& picture) const;

 private:
  platform::Host& host_;
  std::filesystem::path directory_;
};

}  // namespace charveil

// OMainWindow: the screensaver's controller. It owns the back buffer, the
// font, the one picture object and the picture schedule; it takes the display
// and loads everything when its window is created, and runs the schedule and
// presents the back buffer on every tick.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/schedule.h"
#include "app/window.h"
#include "art/font.h"
#include "art/picture.h"
#include "clip/clip_key.h"
#include "imaging/bitmap.h"
#include "imaging/screen_size.h"

namespace charveil {

class OMainWindow : public OWindow {
 public:
  static constexpr std::int32_t kIntroX = 312;
  static constexpr std::int32_t kIntroY = 184;

  OBitmap backBuffer;
  std::unique_ptr<OFnt> font;
  std::unique_ptr<OImg> picture;
  PictureSchedule schedule;

  // Reads its files from `directory`; the intro clip is deciphered with
  // `clipKey`.
  OMainWindow(platform::Host& host, std::filesystem::path directory, const ClipKey& clipKey);

  bool OnCreate() override;
  void OnDestroy() override;
  void OnTick(std::uint32_t elapsedMs) override;
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;

 private:
  std::filesystem::path directory_;
  ClipKey clipKey_;
};

}  // namespace charveil

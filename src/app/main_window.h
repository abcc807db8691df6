// OMainWindow: the screensaver's controller. It owns the back buffer, the
// font, the one picture object and the picture schedule; it lays out the
// screen for the display, takes the display and loads everything when its
// window is created, lays the screen out again when the display's size
// changes, runs the schedule on every tick, presents the back buffer when the
// pump asks, and tells the pump how long the screen will stay as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/photo_feed.h"
#include "app/photo_jobs.h"
#include "app/schedule.h"
#include "app/screen_layout.h"
#include "app/window.h"
#include "art/font.h"
#include "art/picture.h"
#include "clip/clip_key.h"
#include "imaging/bitmap.h"

namespace charveil {

class OMainWindow : public OWindow {
 public:
  static constexpr std::int32_t kIntroX = 312;
  static constexpr std::int32_t kIntroY = 184;

  OBitmap backBuffer;
  std::unique_ptr<OFnt> font;
  std::unique_ptr<OImg> picture;
  PictureSchedule schedule;
  // The user's photos: shown when `photoJobs` is set and the folder of
  // `photoSettings` is not empty.
  PhotoJobs* photoJobs = nullptr;
  PhotoSettings photoSettings;
  std::unique_ptr<PhotoFeed> photoFeed;
  // The fixed 1024 x 768 screen whatever the display's size (--screen 1024x768).
  bool fixedScreen = false;
  // When positive, the show ends after this many ticks, with the frame of
  // the last one presented (runs without a screen that need an exact length).
  std::int64_t stopAfterTicks = 0;
  // The full-screen programs (the Linux one, and charveil.scr /s) end, as a screensaver does, on any key,
  // click or move of the mouse by more than kMouseSlack pixels from where it was first seen; otherwise (a
  // saver in a daemon's window, which watches the input itself, or a preview) only Escape ends it.
  bool endOnAnyInput = false;
  // Called after every tick with the back buffer as that tick left it, whether or not the pump presents
  // it (runs that record what each tick shows).
  std::function<void()> afterTick;
  // How far the pointer may drift, on either axis, before a movement counts: a mouse on a desk, a
  // touchpad or a nudged table moves it by a few pixels, the more on the dense displays the screen is
  // laid out for at their own size.
  static constexpr std::int32_t kMouseSlack = 8;

  // Reads its files from `directory`; the intro clip is deciphered with
  // `clipKey`.
  OMainWindow(platform::Host& host, std::filesystem::path directory, const ClipKey& clipKey);

  bool OnCreate() override;
  void OnDestroy() override;
  void OnTick(std::uint32_t elapsedMs) override;
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override;
  void OnMouseMove(std::int32_t x, std::int32_t y) override;
  void OnLButtonDown(std::int32_t x, std::int32_t y) override;
  void OnRButtonDown(std::int32_t x, std::int32_t y) override;
  void OnOtherButtonDown(std::int32_t x, std::int32_t y) override;
  void OnDisplayChange() override;
  void OnSize() override;
  void OnPresent() override;
  std::int32_t TicksUntilChange() override;

 private:
  // The layout for the display's current size (the fixed screen's when the output cannot tell it).
  ScreenLayout LayoutForDisplay() const;
  // After a new size: a new screen when the layout changed, what it showed centred in it.
  void LayOutAgain();

  std::filesystem::path directory_;
  ClipKey clipKey_;
  // Where the mouse was first seen since the window took its size, on the screen where the host can tell
  // (else in the window): a new mode or size moves the pointer under it without the user touching the
  // mouse.
  std::optional<std::pair<std::int32_t, std::int32_t>> firstPointer_;
  bool layoutDue_ = false;  // the window's size changed since the last presentation
};

}  // namespace charveil

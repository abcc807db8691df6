// OMainWindow's start-up, tick, presentation, the input that ends it, and teardown.
#include "app/main_window.h"

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/report_error.h"
#include "clip/clip.h"
#include "imaging/binary_file.h"

namespace charveil {

namespace {

// Says on stderr why a data file the show reads was refused: the system's reason when it cannot be
// opened, else `wrongContent`; `consequence`, when given, follows.
void ReportUnreadable(const std::filesystem::path& path, const char* wrongContent, const char* consequence) {
  std::string problem;
  if (OpenForReading(path, &problem) != nullptr) problem = wrongContent;
  std::fprintf(stderr, "charveil: %s: %s%s%s\n", path.string().c_str(), problem.c_str(),
               consequence != nullptr ? "; " : "", consequence != nullptr ? consequence : "");
}

}  // namespace

OMainWindow::OMainWindow(platform::Host& host, std::filesystem::path directory, const ClipKey& clipKey)
    : OWindow(host), schedule(host, directory), directory_(std::move(directory)), clipKey_(clipKey) {}

ScreenLayout OMainWindow::LayoutForDisplay() const {
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (!host_.output().DisplaySize(&width, &height)) width = height = 0;
  return LayOutScreen(width, height, font->glyphWidth, font->glyphHeight, fixedScreen);
}

bool OMainWindow::OnCreate() {
  // The font's cells decide the screen's grid, so it is read first; a font that cannot be read is reported
  // where the show needs it, after the display and the pictures.
  font = std::make_unique<OFnt>();
  const bool fontLoaded = font->LoadFont(directory_ / "f001.fnt");
  if (!fontLoaded) font = std::make_unique<OFnt>();
  schedule.layout = LayoutForDisplay();
  screenMode = schedule.layout.mode();
  if (!EnterFullScreen()) {
    ReportError(host_, "Resolution 1024x768 not supported");
    return false;
  }
  schedule.ShuffleEffects();
  picture = std::make_unique<OImg>();
  if (!schedule.BuildPictureList()) {
    std::fprintf(stderr, "charveil: no *.asc pictures in %s\n", directory_.string().c_str());
    // The message is written as users have always seen it, misspelt; it stays so.
    ReportError(host_, "Error loading immages");
    return false;
  }
  const ScreenLayout& layout = schedule.layout;
  backBuffer.Allocate(layout.width, layout.height, 0);

  OClip intro;
  intro.key = clipKey_;
  if (!intro.Load(directory_ / "intro.clp")) {
    ReportUnreadable(directory_ / "intro.clp", "not an intro clip", "starting without it");
  }
  if (const OBitmap* first = intro.FirstFrame(); first != nullptr) {
    backBuffer.Draw(first, kIntroX + layout.CentreX(kFixedScreenWidth), kIntroY + layout.CentreY(kFixedScreenHeight));
  }

  schedule.effectIndex = 0;
  if (!fontLoaded) {
    ReportUnreadable(directory_ / "f001.fnt", "not a font file", nullptr);
    ReportError(host_, "Font loading error");
    return false;
  }
  if (!schedule.LoadPictureOrSkip(*picture, static_cast<std::size_t>(schedule.ChooseFirstPicture()))) {
    std::fprintf(stderr, "charveil: no picture in %s can be loaded\n", directory_.string().c_str());
    ReportError(host_, "Image loading error");
    return false;
  }
  ResetReveal(*picture, schedule.reveal.random);
  if (photoJobs != nullptr && !photoSettings.folder.empty()) {
    photoFeed = std::make_unique<PhotoFeed>(*photoJobs, photoSettings, directory_ / "f001.fnt",
                                            layout.columns, layout.rows, schedule.reveal.random);
    schedule.photos = photoFeed.get();
  }
  return true;
}

void OMainWindow::OnDestroy() {
  schedule.photos = nullptr;
  photoFeed.reset();
  font.reset();
  picture.reset();
  schedule.pictureNames.clear();
}

void OMainWindow::OnTick(std::uint32_t) {
  // When no picture can be loaded any more the show ends at once, with nothing
  // more drawn. It ends by closing the window rather than leaving the
  // process on the spot: the close takes the same way out as Escape
  // (destroy, quit, OnDestroy), so the display is given back and the
  // objects are freed before the program returns.
  if (photoFeed != nullptr) {
    photoFeed->Poll(host_.Milliseconds());
    // A photo converted during the intro (or found in the cache) is the
    // first picture the show builds.
    if (schedule.introCounter == PictureSchedule::kIntroEnd - 1 && photoFeed->anyReady()) {
      schedule.LoadNextPicture(*picture);
      ResetReveal(*picture, schedule.reveal.random);
    }
  }
  if (!schedule.ScheduleTick(*picture, backBuffer, *font)) {
    Close();
    return;
  }
  if (afterTick) afterTick();
  if (tickCount == stopAfterTicks) {
    OnPresent();
    Close();
  }
}

void OMainWindow::OnPresent() {
  if (layoutDue_) LayOutAgain();
  Present(&backBuffer, backBuffer.offsetX, backBuffer.offsetY);
}

// The pump takes every waiting message before it presents, so a burst of new sizes is laid out once, at the
// last. A new size also moves the pointer under it without the user touching the mouse.
void OMainWindow::OnSize() {
  layoutDue_ = true;
  firstPointer_.reset();
}

void OMainWindow::LayOutAgain() {
  layoutDue_ = false;
  if (picture == nullptr || font == nullptr || !fullScreen) return;
  const ScreenLayout next = LayoutForDisplay();
  const ScreenLayout& current = schedule.layout;
  if (next == current) return;
  // The screen as it is goes into the new one centred (cut evenly when it is larger), and the picture being
  // revealed goes on at the same place; the pictures after it are placed for the new screen.
  const OBitmap previous(&backBuffer);
  if (!backBuffer.Allocate(next.width, next.height, 0)) return;
  const std::int32_t shiftX = (next.width - current.width) / 2;
  const std::int32_t shiftY = (next.height - current.height) / 2;
  backBuffer.Draw(&previous, shiftX, shiftY);
  picture->originX += shiftX;
  picture->originY += shiftY;
  schedule.layout = next;
  screenMode = next.mode();
  host_.output().SetMode(screenMode);
  host_.output().Clear();
  if (photoFeed != nullptr) photoFeed->SetGrid(next.columns, next.rows);
}

std::int32_t OMainWindow::TicksUntilChange() {
  // What was drawn and not yet presented is a change of the very next frame.
  if (picture == nullptr || font == nullptr || !backBuffer.store->damage.empty()) return 1;
  const std::int32_t ticks = schedule.TicksUntilChange(*picture);
  // Photo work finishes in the background; only a tick's Poll collects it.
  if (photoFeed != nullptr && photoFeed->busy()) return std::min(ticks, PhotoFeed::kBusyPollTicks);
  return ticks;
}

void OMainWindow::OnKeyDown(std::int32_t key, std::int32_t) {
  if (endOnAnyInput || key == static_cast<std::int32_t>(platform::kKeyEscape)) Close();
}

void OMainWindow::OnMouseMove(std::int32_t windowX, std::int32_t windowY) {
  if (!endOnAnyInput) return;
  // The window's position of the pointer changes whenever the window is placed or moved under it, and the
  // pointer leaving or entering the window then sends a move although the mouse lay still; the screen's
  // position changes only when the mouse moves.
  std::int32_t x = windowX;
  std::int32_t y = windowY;
  if (!host_.PointerOnScreen(&x, &y)) {
    x = windowX;
    y = windowY;
  }
  if (!firstPointer_) {
    firstPointer_.emplace(x, y);
    return;
  }
  if (std::abs(x - firstPointer_->first) > kMouseSlack || std::abs(y - firstPointer_->second) > kMouseSlack) Close();
}

void OMainWindow::OnLButtonDown(std::int32_t, std::int32_t) {
  if (endOnAnyInput) Close();
}

void OMainWindow::OnRButtonDown(std::int32_t, std::int32_t) {
  if (endOnAnyInput) Close();
}

void OMainWindow::OnOtherButtonDown(std::int32_t, std::int32_t) {
  if (endOnAnyInput) Close();
}

// A new mode moves the pointer with the screen without the user touching the mouse, even where the
// window keeps its size.
void OMainWindow::OnDisplayChange() { firstPointer_.reset(); }

}  // namespace charveil

// The program entry of the screensaver, shared by every front end: sets up
// the one main window on the given platform and runs it until it closes.
#pragma once

#include <cstdint>
#include <filesystem>

#include "app/main_window.h"
#include "clip/clip_key.h"
#include "platform/platform.h"

namespace charveil {

struct ProgramSettings {
  std::filesystem::path directory = ".";  // where the data files are read from
  ClipKey clipKey = ClipKey::Default();
  std::int32_t showCommand = 1;  // show the window normally
  std::int32_t holdTicks = PictureSchedule::kHoldTicks;  // how long a finished picture stays
  PhotoJobs* photoJobs = nullptr;  // null where the platform runs no photo jobs
  PhotoSettings photos;
  bool fixedScreen = false;  // the 1024 x 768 screen whatever the display's size
};

// Returns the exit status, which is 0 however the run ends; failures have
// been shown to the user (and written to stderr) by then.
int RunScreensaver(platform::Host& host, const ProgramSettings& settings);

// What RunScreensaver does with its window, for callers that keep the
// window in hand to watch the show: creates it borderless and fixed at the
// screen's size, hides the cursor, sets the 5 ms frame interval, shows it
// and runs it until it closes; then reports the tick rate (ReportTickRate).
// Returns the exit status as above.
int RunMainWindow(OMainWindow& window, platform::Host& host, std::int32_t showCommand);

}  // namespace charveil

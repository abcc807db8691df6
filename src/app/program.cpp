// The program entry: configure, create, hide the cursor, pace, show, run.
#include "app/program.h"

#include "app/main_window.h"
#include "app/tick_report.h"

namespace charveil {

// Carries the settings into a window that is local to this function, so it lives exactly as long
// as the run, and hands it to RunMainWindow to be created, shown and run.
int RunScreensaver(platform::Host& host, const ProgramSettings& settings) {
  OMainWindow window(host, settings.directory, settings.clipKey);
  window.schedule.holdLimit = settings.holdTicks;
  window.photoJobs = settings.photoJobs;
  window.photoSettings = settings.photos;
  window.fixedScreen = settings.fixedScreen;
  return RunMainWindow(window, host, settings.showCommand);
}

int RunMainWindow(OMainWindow& window, platform::Host& host, std::int32_t showCommand) {
  window.borderless = true;
  window.fixedSize = true;
  // A failure here returns before the cursor is hidden, so there is no cursor to bring back.
  if (!window.Create("Main", "OMainWindow", kFixedScreenWidth, kFixedScreenHeight, showCommand)) {
    return 0;
  }
  host.HideCursor();
  window.SetFrameInterval(5);
  window.Show();
  const int status = window.Run();
  ReportTickRate(window.tickCount, window.runStartTime, window.lastTickTime);
  return status;
}

}  // namespace charveil

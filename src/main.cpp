// charveil: the screensaver. Without --root or --window-id, the standalone full-screen program on SDL2,
// ended by Escape; with them, a saver drawing into a window it is given (X11), ended by the window's end.
// SIGTERM, SIGINT and SIGHUP end either with status 0, whatever it is doing; without a display it ends
// with status 1. It reads intro.clp, f001.fnt and *.asc from the data folder; the clip key comes from
// CHARVEIL_CLIP_KEY. Photos (--photos, or XScreenSaver's image folder) are converted by charveil-tool in
// child processes and shown when ready. With CHARVEIL_REPORT_TICKS set the program prints on stderr, at
// exit, how many ticks it ran and how fast.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/data_directory.h"
#include "app/photo_places.h"
#include "app/program.h"
#include "clip/clip_key.h"
#include "platform/posix/photo_setup.h"
#include "platform/posix/stop_signals.h"
#include "platform/sdl/sdl_host.h"
#include "platform/x11/x11_host.h"

namespace {

int RunStandalone(const charveil::ProgramSettings& settings, bool integerScale) {
  charveil::platform::SdlHost host(integerScale);
  const int status = charveil::RunScreensaver(host, settings);
  if (!host.hasDisplay()) return 1;
  return status;
}

// A daemon restarts a saver that ends with a failure, and never kills one that hangs: the saver keeps
// its window until told to stop, and ends with status 0; only an unusual end leaves a line in the
// daemon's log.
int RunSaver(const charveil::ProgramSettings& settings, unsigned long window, bool integerScale) {
  charveil::platform::X11Host host(window, integerScale);
  charveil::RunScreensaver(host, settings);
  if (!host.hasDisplay()) return 1;
  host.WaitUntilStopped();
  if (!host.stopReason().empty()) std::fprintf(stderr, "charveil: %s\n", host.stopReason().c_str());
  return 0;
}

// Before any other initialiser of the program: a stop in the first moments ends it cleanly too, not by
// the signal's default action.
[[gnu::constructor(101)]] void InstallStopSignalsFirst() { charveil::platform::InstallStopSignals(); }

}  // namespace

int main(int argc, char** argv) {
  charveil::CommandLine commandLine;
  if (const auto status =
          charveil::ParseCommandLine(argc, argv, CHARVEIL_VERSION, &commandLine, std::cout, std::cerr)) {
    return *status;
  }
  charveil::ProgramSettings settings;
  settings.clipKey = charveil::ClipKeyFromEnvironment();
  settings.directory = commandLine.directory ? charveil::FolderOf(*commandLine.directory)
                                             : charveil::DataDirectory(".", CHARVEIL_DATA_DIRECTORY);
  settings.holdTicks = commandLine.holdSeconds * charveil::PictureSchedule::kTicksPerSecond;
  const charveil::platform::PhotoSetup photos(commandLine, CHARVEIL_VERSION, std::getenv("HOME"),
                                              std::getenv("XDG_CACHE_HOME"), CHARVEIL_PROGRAM_DIRECTORY, &settings,
                                              std::cerr);
  settings.fixedScreen = commandLine.fixedScreen;
  settings.photos.fill = commandLine.photoFill;
  if (!commandLine.hack) return RunStandalone(settings, commandLine.integerScale);
  return RunSaver(settings, charveil::SaverWindow(commandLine, std::getenv("XSCREENSAVER_WINDOW"), std::cerr),
                  commandLine.integerScale);
}

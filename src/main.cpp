// charveil: the screensaver. Without --root or --window-id, the standalone full-screen program on SDL2,
// ended by Escape; with them, a saver drawing into a window it is given (X11), ended by SIGTERM, SIGINT,
// SIGHUP or the window's end, always with status 0. It reads intro.clp, f001.fnt and *.asc from the data
// folder; the clip key comes from CHARVEIL_CLIP_KEY. Photos (--photos, or XScreenSaver's image folder) are
// converted by charveil-tool in child processes and shown when ready. With CHARVEIL_REPORT_TICKS set the
// program prints on stderr, at exit, how many ticks it ran and how fast.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/data_directory.h"
#include "app/photo_places.h"
#include "app/program.h"
#include "clip/clip_key.h"
#include "platform/posix/photo_setup.h"
#include "platform/sdl/sdl_host.h"
#include "platform/x11/x11_host.h"

namespace {

int RunStandalone(const charveil::ProgramSettings& settings, bool integerScale) {
  charveil::platform::SdlHost host(integerScale);
  return charveil::RunScreensaver(host, settings);
}

// A daemon restarts a saver that ends with a failure, and never kills one that hangs: the saver keeps
// its window until told to stop, and ends with status 0 and a last line on stderr for the daemon's log.
int RunSaver(const charveil::ProgramSettings& settings, unsigned long window, bool integerScale) {
  charveil::platform::X11Host host(window, integerScale);
  charveil::RunScreensaver(host, settings);
  host.WaitUntilStopped();
  std::fprintf(stderr, "charveil: %s\n", host.stopReason().empty() ? "ended" : host.stopReason().c_str());
  return 0;
}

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
  if (!commandLine.hack) return RunStandalone(settings, commandLine.integerScale);
  return RunSaver(settings, charveil::SaverWindow(commandLine, std::getenv("XSCREENSAVER_WINDOW")),
                  commandLine.integerScale);
}

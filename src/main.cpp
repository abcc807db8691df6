// charveil: the screensaver, on SDL2. It ignores its command line, reads
// intro.clp, f001.fnt and *.asc from the current directory and runs until
// Escape or a close; the clip key comes from CHARVEIL_CLIP_KEY. With
// CHARVEIL_REPORT_TICKS set it prints on stderr, at exit, how many ticks it
// ran and how fast.
#include "app/program.h"
#include "app/tick_report.h"
#include "clip/clip_key.h"
#include "platform/sdl/sdl_host.h"

int main() {
  charveil::platform::SdlHost host;
  charveil::ProgramSettings settings;
  settings.clipKey = charveil::ClipKeyFromEnvironment();
  const int status = charveil::RunScreensaver(host, settings);
  charveil::ReportTickRate(host.presentCount(), host.firstPresentTime(), host.lastPresentTime());
  return status;
}

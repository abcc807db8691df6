// charveil: the screensaver, on SDL2. It ignores its command line, reads
// intro.clp, f001.fnt and *.asc from the current directory and runs until
// Escape or a close; the clip key comes from CHARVEIL_CLIP_KEY. With
// CHARVEIL_REPORT_TICKS set it prints on stderr, at exit, how many ticks it
// ran and how fast.
#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "clip/clip_key.h"
#include "platform/sdl/sdl_host.h"

int main() {
  charveil::platform::SdlHost host;
  charveil::ProgramSettings settings;
  settings.clipKey = charveil::ClipKeyFromEnvironment();
  const int status = charveil::RunScreensaver(host, settings);
  if (std::getenv("CHARVEIL_REPORT_TICKS") != nullptr) {
    const std::uint32_t span = host.lastPresentTime() - host.firstPresentTime();
    const long long ticks = host.presentCount();
    std::fprintf(stderr, "charveil: %lld ticks in %u ms (%.1f per second)\n", ticks, span,
                 span > 0 ? (ticks - 1) * 1000.0 / span : 0.0);
  }
  return status;
}

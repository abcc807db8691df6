// X error handlers. Xlib calls them with no room for an object of ours, so what they record is kept at
// file level.
#include "platform/x11/x_errors.h"

#include <unistd.h>

#include <cstdio>

namespace charveil::platform {
namespace {

std::uint64_t gCount = 0;
std::uint64_t gSettled = 0;
XErrorEvent gLast{};

int OnError(Display*, XErrorEvent* error) {
  ++gCount;
  gLast = *error;
  return 0;
}

int OnConnectionLost(Display*) {
  std::fputs("charveil: the connection to the display is gone; ending\n", stderr);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace

void InstallXErrorHandlers() {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnConnectionLost);
}

std::uint64_t XErrorCount() { return gCount; }

const XErrorEvent& LastXError() { return gLast; }

void SettleXErrors() { gSettled = gCount; }

bool NewXError() { return gCount != gSettled; }

}  // namespace charveil::platform

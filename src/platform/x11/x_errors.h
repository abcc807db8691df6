// X error handling for a saver: errors are counted, not fatal, and a lost display ends the process quietly.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace charveil::platform {

// Replaces Xlib's handlers, which end the process with status 1 on any error: protocol errors are
// counted for the caller to judge (XSync first to have them all), and a lost connection ends the process
// with status 0 and a line on stderr, since nothing is left to show.
void InstallXErrorHandlers();
std::uint64_t XErrorCount();
// The last error counted.
const XErrorEvent& LastXError();
// The errors counted so far are settled (they concerned something already dealt with, such as a probe
// for shared memory): NewXError is true only after a later one.
void SettleXErrors();
bool NewXError();

}  // namespace charveil::platform

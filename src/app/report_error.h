// The two ways the program speaks to the user: a message box captioned as
// asked, and ReportError's printf-style box with an empty caption. Both also
// write the text to the standard error stream, so it is seen where no box
// can be.
#pragma once

#include "platform/platform.h"

namespace charveil {

void ShowMessage(platform::Host& host, const char* text, const char* caption);

// Formats into 1024 characters (longer texts are cut) and shows the result
// with an empty caption; returns when the box is dismissed.
[[gnu::format(printf, 2, 3)]] void ReportError(platform::Host& host, const char* format, ...);

}  // namespace charveil

// Message boxes of the shell and the controller, echoed to stderr.
#include "app/report_error.h"

#include <cstdarg>
#include <cstdio>

namespace charveil {

void ShowMessage(platform::Host& host, const char* text, const char* caption) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  host.ShowMessageBox(text, caption);
}

void ReportError(platform::Host& host, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  ShowMessage(host, text, "");
}

}  // namespace charveil

// PreviewOutput: FittedWindow into the child window, black with FillRect.
#include "platform/win32/preview_output.h"

#include "platform/win32/win32_host.h"

namespace charveil::platform {

bool PreviewOutput::Acquire() { return host_.window() != nullptr; }

bool PreviewOutput::DisplaySize(std::int32_t* width, std::int32_t* height) {
  if (host_.window() == nullptr) return false;
  host_.ClientSize(width, height);
  return true;
}

// The mode only sets the size to fit, so the desktop keeps its own mode and this cannot fail.
bool PreviewOutput::SetMode(const DisplayMode& mode) {
  fitted_.SetScreen(mode);
  return true;
}

// The black wipes out earlier frames, so the next one has to be drawn whole and not just its
// changes.
bool PreviewOutput::Clear() {
  fitted_.ShowAllNext();
  return host_.FillBlack();
}

}  // namespace charveil::platform

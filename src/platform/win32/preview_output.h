// PreviewOutput: the show drawn small into the preview's child window, its screen fitted into it.
#pragma once

#include <cstdint>

#include "platform/win32/fitted_window.h"
#include "platform/win32/win32_output.h"

namespace charveil::platform {

// Nothing to take and no mode to change: the window is the display, and the mode only says the size of
// the screen to fit into it.
class PreviewOutput : public Win32Output {
 public:
  explicit PreviewOutput(Win32Host& host) : Win32Output(host) {}

  bool Acquire() override;
  // The window's client size: the preview is all the display there is.
  bool DisplaySize(std::int32_t* width, std::int32_t* height) override;
  bool SetMode(const DisplayMode& mode) override;
  bool Clear() override;
  void ShowAllNext() override { fitted_.ShowAllNext(); }

 protected:
  bool Draw(const Frame& frame) override { return fitted_.Present(frame, host_); }

 private:
  FittedWindow fitted_;
};

}  // namespace charveil::platform

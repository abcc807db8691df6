// Win32PreviewHost: the show drawn small inside another program's window (/p HWND).
#pragma once

#include <windows.h>

#include "platform/win32/preview_output.h"
#include "platform/win32/win32_host.h"

namespace charveil::platform {

// The show in a child window covering the parent's client area, its screen fitted into it
// (PreviewOutput). No display mode change, cursor change, key handling or message box (nobody is there
// to answer one: the preview stays black instead); it ends when the parent goes away.
class Win32PreviewHost : public Win32Host {
 public:
  Win32PreviewHost(HINSTANCE instance, HWND parent) : Win32Host(instance), parent_(parent) {}

  bool CreateNativeWindow(const WindowOptions& options) override;
  Win32Output& output() override { return output_; }

 protected:
  bool NextNativeMessage(Message* message) override;
  bool TakesKeys() const override { return false; }

 private:
  HWND parent_;
  PreviewOutput output_{*this};
};

}  // namespace charveil::platform

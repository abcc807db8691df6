// DirectDrawOutput: the show full screen in its own display mode, the display taken with DirectDraw.
#pragma once

#include <windows.h>

#include <ddraw.h>

#include <cstdint>

#include "platform/win32/monitor_covers.h"
#include "platform/win32/section_copy.h"
#include "platform/win32/win32_output.h"

namespace charveil::platform {

// The display taken exclusively and put in the show's mode, with a flip chain that is cleared and never
// flipped, so GDI drawing lands on the visible surface; frames copied from their sections, only what
// changed; the other monitors blacked out while the display is held.
class DirectDrawOutput : public Win32Output {
 public:
  // The size of the mode the display is put in.
  static constexpr std::int32_t kModeWidth = 1024;
  static constexpr std::int32_t kModeHeight = 768;

  explicit DirectDrawOutput(Win32Host& host) : Win32Output(host) {}

  // Whether the display lists a mode of that size, at any depth (DirectDraw shows a 16-bit mode on
  // displays that list only 32-bit ones).
  static bool DisplayHasMode();
  // The mode's size: the show fills the display in it.
  bool DisplaySize(std::int32_t* width, std::int32_t* height) override;

  // Takes the display exclusively for the host's window.
  bool Acquire() override;
  // The mode, then the covers over the other monitors, where they are in the new mode.
  bool SetMode(const DisplayMode& mode) override;
  bool Clear() override;
  // Gives the display and the desktop's mode back and removes the covers.
  void Release() override;
  void ShowAllNext() override { copy_.ShowAllNext(); }

 protected:
  bool Draw(const Frame& frame) override;

 private:
  bool ClearSurface(IDirectDrawSurface4* surface);

  SectionCopy copy_;
  MonitorCovers covers_;

  // Released by Release only; a show that ends holding the display leaves it to the end of the
  // process, which gives the desktop its mode back. (Released when the host went, after the window, it
  // raced the renderer thread under Wine and crashed the exit now and then.)
  IDirectDraw4* directDraw_ = nullptr;
  IDirectDrawSurface4* primarySurface_ = nullptr;
  IDirectDrawSurface4* backSurface_ = nullptr;
};

}  // namespace charveil::platform

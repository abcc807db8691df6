// X11Output: the show's screen fitted into a window it is given, drawn through a kept image of the window.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/fit/fitted_screen.h"
#include "platform/platform.h"
#include "platform/x11/window_image.h"

namespace charveil::platform {

// Never changes the X server's mode: the mode set is the size of the screen to fit into the window. The
// window keeps its size, and the host reports when it changes.
class X11Output : public Output {
 public:
  // With `integerScale` the screen is enlarged only by whole-number factors.
  explicit X11Output(bool integerScale) : integerScale_(integerScale) {}

  // Draws into `window` of `display` from now on.
  void Attach(Display* display, Window window, const XWindowAttributes& attributes);
  // The show stops drawing into the window (it is not ours to destroy); false when it did not.
  bool Detach();
  // The window is gone, or an error came on it: nothing is sent to it any more.
  void Lose() { alive_ = false; }
  // Drops the image and blackens the window, for a show that ended before the window did.
  void Blacken();
  // Frees the image and the drawing context; before the connection to the display closes.
  void Free();

  Window window() const { return window_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // There to draw into: not destroyed, no error on it.
  bool alive() const { return alive_; }
  // The show draws into it and has its mode, so the window shows the screen.
  bool showing() const { return attached_ && hasMode_; }

  // The window's new size, laid out by FitToWindow (or a new mode before it).
  void Resized(std::int32_t width, std::int32_t height) {
    width_ = width;
    height_ = height;
    layoutDue_ = true;
  }
  bool layoutDue() const { return layoutDue_; }
  // After a resize: the screen laid out afresh with the next mode set or frame drawn, or, for a show that
  // stopped, the window kept black. A show without its mode yet has drawn nothing, and draws nothing.
  void FitToWindow();
  // Sends the whole image (black where there is none).
  void ShowAll();

  // The part of the window the show draws into (all of it, or what the screen can show of it).
  bool DisplaySize(std::int32_t* width, std::int32_t* height) override;
  // Records the mode as the size of the screen and lays it out in the window: fitted, or with the mode's
  // scale enlarged by it and centred.
  bool SetMode(const DisplayMode& mode) override;
  // Blackens the whole window.
  bool Clear() override;
  // The rate of the screen's current mode (XRandR).
  std::int32_t RefreshRate() override;

 protected:
  bool Draw(const Frame& frame) override;

 private:
  // Fits the screen to the window's current size: a new image, black, with the screen drawn into it.
  void Layout();
  // The part of the window the show is drawn into: all of it, or what the screen can show of a window
  // larger than the screen (said once on stderr).
  PixelRect ShownArea();

  bool integerScale_;
  Display* display_ = nullptr;
  Window window_ = 0;
  bool alive_ = false;
  bool attached_ = false;  // the show draws into it (until the shell destroys its window)
  GC gc_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  DisplayMode mode_;
  bool hasMode_ = false;
  WindowImage image_;
  FittedScreen screen_;
  bool cleared_ = false;        // the window was blackened: the next frame goes out whole
  bool layoutDue_ = false;      // the window changed size, and the host has not yet said so
  bool imageStale_ = false;     // the image is not of the window's size: the next frame makes a new one
  bool boundReported_ = false;  // the window was larger than the screen, and that was said
};

}  // namespace charveil::platform

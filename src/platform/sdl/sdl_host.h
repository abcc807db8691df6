// SdlHost: the platform on SDL2 (Linux desktops, X11 first): the window, its input and time; the
// display and the frames on it are its SdlOutput.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/sdl_output.h"

struct SDL_Window;
struct _XDisplay;
union SDL_Event;

namespace charveil::platform {

class SdlHost : public Host {
 public:
  // With `integerScale` a display without the asked mode shows the screen enlarged only by whole
  // numbers.
  explicit SdlHost(bool integerScale = false) : output_(integerScale) {}
  ~SdlHost() override;

  // Opens the display, once (the window class is registered on it); false, with the reason on stderr,
  // when there is none.
  bool OpenDisplay();

  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool CreateNativeWindow(const WindowOptions& options) override;
  void ClientSize(std::int32_t* width, std::int32_t* height) override;
  void ShowNativeWindow(std::int32_t showCommand) override;
  void PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override;
  void HideCursor() override;
  bool IsKeyDown(std::uint32_t key) override;
  void ShowMessageBox(const char* text, const char* caption) override;
  // On X11, asked of the server; other drivers cannot tell.
  bool PointerOnScreen(std::int32_t* x, std::int32_t* y) override;
  Output& output() override { return output_; }
  // One poll of the X connection and the stop-signal pipe, after SDL has pumped its events.
  void WaitForInput(std::uint32_t milliseconds) override;

 protected:
  bool NextNativeMessage(Message* message) override;
  bool DestroyNativeWindow() override;

 private:
  // The window's X11 display connection, once there is a window; null on other video drivers.
  _XDisplay* X11Display();
  bool Translate(const SDL_Event& event, Message* message);
  bool QueueText(const char* utf8, Message* first);

  bool initialised_ = false;
  bool hasDisplay_ = false;
  SDL_Window* window_ = nullptr;
  bool x11Known_ = false;  // whether x11Display_ was looked up
  _XDisplay* x11Display_ = nullptr;
  SdlOutput output_;
};

}  // namespace charveil::platform

// SDL backend: the Host of platform/platform.h on SDL2.
//
// Implements the window as one borderless SDL window, whose display and
// frames are an SdlOutput (sdl_output.h); the wait for input on X11 as one
// poll of the display connection, to the nanosecond; the pointer's place on
// the screen on X11 as the server's answer; messages by translating SDL's
// events into our vocabulary; message boxes with SDL's simple message box.
// With a DISPLAY set it asks for the X11 driver, and it refuses to run on a
// driver that shows nothing.
#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/monotonic_clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/posix/timed_wait.h"

namespace charveil::platform {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Virtual-key code of an SDL key; 0 for keys the program has no code for.
std::uint32_t VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint32_t>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint32_t>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<std::uint32_t>(112 + (key - SDLK_F1));
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return kKeyShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return kKeyControl;
    case SDLK_LALT: case SDLK_RALT: return kKeyAlt;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    default: return 0;
  }
}

}  // namespace

SdlHost::~SdlHost() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (initialised_) SDL_Quit();
}

bool SdlHost::RegisterWindowClass(const WindowClass&) { return OpenDisplay(); }

bool SdlHost::OpenDisplay() {
  if (initialised_) return hasDisplay_;
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "charveil: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return false;
  }
  if (IsSet("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // The window surface is presented in software: far cheaper per frame
  // than a GL texture upload on a display without acceleration.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGTERM, SIGINT and SIGHUP are the program's own (platform/posix/stop_signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "charveil: no display available: %s\n", SDL_GetError());
    return false;
  }
  initialised_ = true;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver == "offscreen" || driver == "dummy") {
    std::fprintf(stderr, "charveil: no display available (SDL's \"%s\" video driver shows nothing)\n",
                 driver.data());
    return false;
  }
  hasDisplay_ = true;
  return true;
}

bool SdlHost::CreateNativeWindow(const WindowOptions& options) {
  if (!initialised_ || window_ != nullptr) return false;
  std::uint32_t flags = SDL_WINDOW_HIDDEN;
  if (!options.caption) flags |= SDL_WINDOW_BORDERLESS;
  if (options.sizingFrame) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(options.title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             options.widthOrDefault(), options.heightOrDefault(), flags);
  if (window_ == nullptr) {
    std::fprintf(stderr, "charveil: %s\n", SDL_GetError());
    return false;
  }
  output_.UseWindow(window_);
  return true;
}

void SdlHost::ClientSize(std::int32_t* width, std::int32_t* height) {
  *width = 0;
  *height = 0;
  if (window_ != nullptr) SDL_GetWindowSize(window_, width, height);
}

void SdlHost::ShowNativeWindow(std::int32_t) {
  if (window_ == nullptr) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}

void SdlHost::PlaceWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (window_ == nullptr) return;
  SDL_SetWindowPosition(window_, x, y);
  if (width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
  SDL_ShowWindow(window_);
}

void SdlHost::HideCursor() { SDL_ShowCursor(SDL_DISABLE); }

bool SdlHost::IsKeyDown(std::uint32_t key) {
  const SDL_Keymod modifiers = SDL_GetModState();
  switch (key) {
    case kKeyShift: return (modifiers & KMOD_SHIFT) != 0;
    case kKeyControl: return (modifiers & KMOD_CTRL) != 0;
    case kKeyAlt: return (modifiers & KMOD_ALT) != 0;
    default: return false;
  }
}

void SdlHost::ShowMessageBox(const char* text, const char* caption) {
  // Without a display there is no box; the text is on stderr already. On X11 SDL shows the box from a
  // child process and waits for it: a stop signal ends that child, so the program can end too.
  struct Box {
    const char* text;
    const char* caption;
  } box{text, caption};
  RunWithStoppableChild(
      [](void* context) {
        const auto* b = static_cast<const Box*>(context);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, b->caption, b->text, nullptr);
      },
      &box);
}

bool SdlHost::PointerOnScreen(std::int32_t* x, std::int32_t* y) {
  // Asked of the server each time: SDL's own answer is kept from the last time it saw the mouse move by
  // the device's events, which a warped pointer does not send. On another screen of the display the
  // position is on that screen's root, which is a move too.
  Display* display = X11Display();
  if (display == nullptr) return false;
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int buttons = 0;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
  *x = rootX;
  *y = rootY;
  return true;
}

void SdlHost::WaitForInput(std::uint32_t milliseconds) {
  const std::int64_t due = WhenClockPasses(milliseconds);
  if (Display* display = X11Display(); display != nullptr) {
    // On X11 the wait is one poll of the display connection: SDL's own wait
    // pumps its events before and after and sleeps in whole milliseconds.
    // A wait may last seconds, so nothing may be left waiting when it
    // starts: the pump takes what Xlib read from the connection while a
    // frame went out, and a stop signal that comes at any moment writes into
    // the pipe the poll watches.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
      WaitForInputOrStop(ConnectionNumber(display), due);
    }
    return;
  }
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  // Elsewhere SDL waits in whole milliseconds; the rest, less than one, is
  // slept without watching for input.
  const std::int64_t whole = (due - MonotonicNanoseconds()) / 1000000;
  if (whole > 0 && SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>(whole, 0x7FFFFFFF))) != 0) {
    return;
  }
  SleepUntil(due);
}

Display* SdlHost::X11Display() {
  if (!x11Known_ && window_ != nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      x11Display_ = info.info.x11.display;
    }
    x11Known_ = true;
  }
  return x11Display_;
}

bool SdlHost::NextNativeMessage(Message* message) {
  // A stop signal asks the program to end as the window manager's close does.
  if (TakeStopSignal() != 0) {
    *message = {MessageKind::SysCommand, kSysCommandClose, 0};
    return true;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (Translate(event, message)) return true;
  }
  return false;
}

bool SdlHost::Translate(const SDL_Event& event, Message* message) {
  switch (event.type) {
    case SDL_QUIT:  // the window manager asks the program to end
      *message = {MessageKind::SysCommand, kSysCommandClose, 0};
      return true;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
          output_.WindowLostContent();
          *message = {MessageKind::ShowWindow, 1, 0};
          return true;
        case SDL_WINDOWEVENT_HIDDEN: *message = {MessageKind::ShowWindow, 0, 0}; return true;
        case SDL_WINDOWEVENT_EXPOSED:
          // What covered the window may have left its traces on the border,
          // which no frame draws over.
          output_.WindowLostContent();
          *message = {MessageKind::Paint, 0, 0};
          return true;
        case SDL_WINDOWEVENT_RESTORED: output_.WindowLostContent(); return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          output_.WindowLostContent();
          *message = {MessageKind::Size, 0, 0};
          return true;
        case SDL_WINDOWEVENT_CLOSE: *message = {MessageKind::SysCommand, kSysCommandClose, 0}; return true;
        default: return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::uint32_t key = VirtualKey(event.key.keysym.sym);
      if (key == 0) return false;
      // As on the desktop the program comes from: with Alt held, keys are
      // system keys. The event's own modifier state, not the current one,
      // says whether Alt was held: by the time the message is handled, the
      // release may already have been read.
      const bool altHeld = (event.key.keysym.mod & KMOD_ALT) != 0;
      const bool system = key == kKeyAlt || altHeld;
      const bool down = event.type == SDL_KEYDOWN;
      *message = {down ? (system ? MessageKind::SysKeyDown : MessageKind::KeyDown)
                       : (system ? MessageKind::SysKeyUp : MessageKind::KeyUp),
                  key, altHeld ? kKeyContextAlt : 0};
      return true;
    }
    case SDL_TEXTINPUT:
      // Its characters come before whatever event is still waiting (the
      // key's release, typically).
      return QueueText(event.text.text, message);
    case SDL_MOUSEMOTION:
      *message = {MessageKind::MouseMove, 0, output_.FramePosition(event.motion.x, event.motion.y)};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::uint32_t position = output_.FramePosition(event.button.x, event.button.y);
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_LEFT) {
        const bool second = down && event.button.clicks >= 2 && event.button.clicks % 2 == 0;
        *message = {second ? MessageKind::LButtonDblClk : (down ? MessageKind::LButtonDown : MessageKind::LButtonUp),
                    0, position};
        return true;
      }
      if (event.button.button == SDL_BUTTON_RIGHT) {
        *message = {down ? MessageKind::RButtonDown : MessageKind::RButtonUp, 0, position};
        return true;
      }
      if (!down) return false;
      *message = {MessageKind::OtherButtonDown, 0, position};
      return true;
    }
    default:
      return false;
  }
}

// Text arrives as UTF-8; each character becomes one Char message, in the
// 8-bit range of the program's characters ('?' for the rest). The first is
// returned in `first`, the others are posted behind it.
bool SdlHost::QueueText(const char* utf8, Message* first) {
  bool any = false;
  const auto queue = [&](std::uint32_t character) {
    const Message message{MessageKind::Char, character, 0};
    if (any) {
      QueueMessage(message);
    } else {
      *first = message;
      any = true;
    }
  };
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    std::uint32_t code = *p++;
    if (code >= 0x80 && code < 0xC0) {  // a stray continuation byte
      queue('?');
      continue;
    }
    int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    code &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) code = (code << 6) | (*p++ & 0x3F);
    queue(code <= 0xFF ? code : '?');
  }
  return any;
}

bool SdlHost::DestroyNativeWindow() {
  if (window_ == nullptr) return false;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  output_.UseWindow(nullptr);
  return true;
}

}  // namespace charveil::platform

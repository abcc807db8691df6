// SDL backend: the Host of platform/platform.h on SDL2.
//
// Implements the window as one borderless SDL window; full screen as the
// display's 1024 x 768 mode where it offers one, else the desktop's own mode
// with the frame fitted by FittedScreen (the largest 4:3 size, centred, black
// around it; whole factors only with integerScale, and on surfaces whose
// pixels are not 32-bit B,G,R); presentation through the window surface (software, no
// GL), converting the surfaces' B,G,R rows of the frame's changed parts only;
// the wait for input on X11 as one poll of the display connection, to the
// nanosecond; messages by translating SDL's events into our vocabulary;
// message boxes with SDL's simple message box.
// With a DISPLAY set it asks for the X11 driver, and it refuses to run on a
// driver that shows nothing.
#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/monotonic_clock.h"
#include "platform/posix/stop_signals.h"
#include "platform/posix/timed_wait.h"
#include "platform/sdl/pixel_rows.h"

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

bool SdlHost::RegisterWindowClass(const WindowClass&) {
  if (initialised_) return true;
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
  if (window_ == nullptr) std::fprintf(stderr, "charveil: %s\n", SDL_GetError());
  return window_ != nullptr;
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

bool SdlHost::SetDisplayMode(const DisplayMode& mode) {
  if (window_ == nullptr) return false;
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  // The display's own mode of the asked size where it offers one; else the
  // desktop's mode, in which frames are scaled and centred.
  SDL_DisplayMode candidates[2];
  int count = 0;
  for (int i = 0, modes = SDL_GetNumDisplayModes(display); i < modes && count == 0; ++i) {
    if (SDL_GetDisplayMode(display, i, &candidates[0]) == 0 && candidates[0].w == mode.width &&
        candidates[0].h == mode.height) {
      count = 1;
    }
  }
  if (SDL_GetDesktopDisplayMode(display, &candidates[count]) == 0) ++count;
  // The window is given the mode's size at the display's corner first: with
  // no window manager to carry out the full-screen request, that is what
  // covers the display. Taking the display shows the window at once, black,
  // as a mode change would, so a failed switch is known here and not later.
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(display, &bounds);
  bool done = false;
  for (int i = 0; i < count && !done; ++i) {
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, candidates[i].w, candidates[i].h);
    SDL_ShowWindow(window_);
    done = SDL_SetWindowDisplayMode(window_, &candidates[i]) == 0 &&
           SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
  }
  if (!done) done = SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  if (!done) {
    std::fprintf(stderr, "charveil: no full-screen window: %s\n", SDL_GetError());
    return false;
  }
  fullScreen_ = true;
  mode_ = mode;
  layout_ = {};
  return true;
}

bool SdlHost::ClearDisplay() {
  SDL_Surface* surface = Surface();
  if (surface == nullptr) return false;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  // The window no longer shows the frame: the next one goes out whole.
  borderDirty_ = true;
  return SDL_UpdateWindowSurface(window_) == 0;
}

void SdlHost::ReleaseDisplay() {
  if (window_ != nullptr) SDL_SetWindowFullscreen(window_, 0);
  fullScreen_ = false;
  layout_ = {};
}

SDL_Surface* SdlHost::Surface() {
  if (window_ == nullptr) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return nullptr;
  if (!CanConvertRows(*surface->format)) {
    if (!formatReported_) {
      std::fprintf(stderr,
                   "charveil: the display's pixels are %d-bit %s; only TrueColor displays of 15, 16, 24 or 32 "
                   "bits can be drawn on, so nothing is drawn\n",
                   surface->format->BitsPerPixel, SDL_GetPixelFormatName(surface->format->format));
      formatReported_ = true;
    }
    return nullptr;
  }
  if (surface == layout_.surface && surface->w == layout_.surfaceWidth && surface->h == layout_.surfaceHeight) {
    return surface;
  }
  Layout layout;
  layout.surface = surface;
  layout.surfaceWidth = surface->w;
  layout.surfaceHeight = surface->h;
  layout.logicalWidth = fullScreen_ ? mode_.width : surface->w;
  layout.logicalHeight = fullScreen_ ? mode_.height : surface->h;
  if (layout.logicalWidth > 0 && layout.logicalHeight > 0) {
    layout.scale = std::max(1, std::min(surface->w / layout.logicalWidth, surface->h / layout.logicalHeight));
  }
  layout.originX = (surface->w - layout.logicalWidth * layout.scale) / 2;
  layout.originY = (surface->h - layout.logicalHeight * layout.scale) / 2;
  layout.frame = {layout.originX, layout.originY, layout.logicalWidth * layout.scale,
                  layout.logicalHeight * layout.scale};
  if (fullScreen_ && (surface->w != mode_.width || surface->h != mode_.height) && IsBgr32(*surface->format) &&
      fitted_.Configure(mode_.width, mode_.height, surface->w, surface->h, integerScale_)) {
    layout.fitted = true;
    layout.frame = fitted_.target();
  }
  layout_ = layout;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  borderDirty_ = true;
  return surface;
}

bool SdlHost::DrawFrame(const Frame& frame) {
  SDL_Surface* surface = Surface();
  if (surface == nullptr || frame.firstRow == nullptr) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // After a new layout, a clear or an uncovering the whole frame goes out,
  // border included; else only its changed parts, and nothing when none
  // changed.
  const bool whole = borderDirty_;
  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  RewrittenParts rewritten;
  if (layout_.fitted) {
    // The kept copy takes every change, also when all of it goes out.
    for (const PixelRect& part : frame.changed) rewritten.Add(fitted_.Present(frame, part, pixels, surface->pitch));
    if (whole) fitted_.Redraw(pixels, surface->pitch);
  } else if (whole) {
    rewritten.Add(ConvertPart(surface, frame, {0, 0, frame.width, frame.rows}));
  } else {
    for (const PixelRect& part : frame.changed) rewritten.Add(ConvertPart(surface, frame, part));
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

  if (whole) {
    FillBorder(surface);
    if (SDL_UpdateWindowSurface(window_) != 0) return false;
    borderDirty_ = false;
  } else if (!rewritten.parts().empty()) {
    SDL_Rect rects[RewrittenParts::kRoom];
    int count = 0;
    for (const PixelRect& part : rewritten.parts()) rects[count++] = {part.x, part.y, part.width, part.height};
    if (SDL_UpdateWindowSurfaceRects(window_, rects, count) != 0) return false;
  }
  return true;
}

PixelRect SdlHost::ConvertPart(SDL_Surface* surface, const Frame& frame, const PixelRect& part) {
  const Layout& l = layout_;
  // The logical pixels that lie on the surface.
  const auto ceilDiv = [](std::int32_t a, std::int32_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); };
  const std::int32_t visibleLeft = std::max(0, ceilDiv(-l.originX, l.scale));
  const std::int32_t visibleTop = std::max(0, ceilDiv(-l.originY, l.scale));
  const PixelRect visible{visibleLeft, visibleTop,
                          std::min(l.logicalWidth, (l.surfaceWidth - l.originX) / l.scale) - visibleLeft,
                          std::min(l.logicalHeight, (l.surfaceHeight - l.originY) / l.scale) - visibleTop};
  const PixelRect on = PartOnScreen(frame, part, visible);
  if (on.width <= 0) return {};
  const std::int32_t bytesPerPixel = surface->format->BytesPerPixel;
  const std::size_t rowBytes = static_cast<std::size_t>(on.width) * l.scale * bytesPerPixel;
  for (std::int32_t y = on.y; y < on.y + on.height; ++y) {
    const std::uint8_t* source = FramePixel(frame, on.x, y);
    auto* first = static_cast<std::uint8_t*>(surface->pixels) +
                  std::ptrdiff_t{l.originY + y * l.scale} * surface->pitch +
                  std::ptrdiff_t{l.originX + on.x * l.scale} * bytesPerPixel;
    ConvertRow(source, on.width, l.scale, *surface->format, first);
    for (std::int32_t s = 1; s < l.scale; ++s) std::memcpy(first + s * surface->pitch, first, rowBytes);
  }
  return {l.originX + on.x * l.scale, l.originY + on.y * l.scale, on.width * l.scale, on.height * l.scale};
}

void SdlHost::FillBorder(SDL_Surface* surface) {
  const Layout& l = layout_;
  const int frameLeft = std::max(l.frame.x, 0);
  const int frameTop = std::max(l.frame.y, 0);
  const int frameRight = std::min(l.frame.x + l.frame.width, l.surfaceWidth);
  const int frameBottom = std::min(l.frame.y + l.frame.height, l.surfaceHeight);
  // Above, below, left of and right of the frame.
  const SDL_Rect strips[4] = {
      {0, 0, l.surfaceWidth, frameTop},
      {0, frameBottom, l.surfaceWidth, l.surfaceHeight - frameBottom},
      {0, frameTop, frameLeft, frameBottom - frameTop},
      {frameRight, frameTop, l.surfaceWidth - frameRight, frameBottom - frameTop},
  };
  SDL_FillRects(surface, strips, 4, SDL_MapRGB(surface->format, 0, 0, 0));
}

std::int32_t SdlHost::RefreshRate() {
  SDL_DisplayMode mode;
  if (window_ == nullptr || SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) != 0) {
    return 0;
  }
  return mode.refresh_rate;
}

void SdlHost::WaitForInput(std::uint32_t milliseconds) {
  const std::int64_t due = WhenClockPasses(milliseconds);
  if (const int connection = DisplayConnection(); connection >= 0) {
    // On X11 the wait is one poll of the display connection: SDL's own wait
    // pumps its events before and after and sleeps in whole milliseconds.
    // A wait may last seconds, so nothing may be left waiting when it
    // starts: the pump takes what Xlib read from the connection while a
    // frame went out, and a stop signal that comes at any moment writes into
    // the pipe the poll watches.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
      WaitForInputOrStop(connection, due);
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

int SdlHost::DisplayConnection() {
  if (displayConnection_ == kUnknownConnection && window_ != nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    displayConnection_ = SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11
                             ? ConnectionNumber(info.info.x11.display)
                             : -1;
  }
  return displayConnection_;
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
          borderDirty_ = true;
          *message = {MessageKind::ShowWindow, 1, 0};
          return true;
        case SDL_WINDOWEVENT_HIDDEN: *message = {MessageKind::ShowWindow, 0, 0}; return true;
        case SDL_WINDOWEVENT_EXPOSED:
          // What covered the window may have left its traces on the border,
          // which no frame draws over.
          borderDirty_ = true;
          *message = {MessageKind::Paint, 0, 0};
          return true;
        case SDL_WINDOWEVENT_RESTORED: borderDirty_ = true; return false;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          borderDirty_ = true;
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
      *message = {MessageKind::MouseMove, 0, FramePosition(event.motion.x, event.motion.y)};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::uint32_t position = FramePosition(event.button.x, event.button.y);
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
      return false;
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

// Window pixels back to frame pixels: the frame's origin taken off, scaled
// back (rounding down, so that a point left of or above the frame stays
// negative and wraps in the position word as it would on a desktop).
std::uint32_t SdlHost::FramePosition(std::int32_t windowX, std::int32_t windowY) const {
  const auto toFrame = [](std::int32_t position, std::int32_t origin, std::int32_t logical, std::int32_t shown) {
    if (logical <= 0 || shown <= 0) return position;
    const std::int64_t scaled = (std::int64_t{position} - origin) * logical;
    return static_cast<std::int32_t>(scaled >= 0 ? scaled / shown : -((-scaled + shown - 1) / shown));
  };
  const Layout& l = layout_;
  return PositionWord(toFrame(windowX, l.frame.x, l.logicalWidth, l.frame.width),
                      toFrame(windowY, l.frame.y, l.logicalHeight, l.frame.height));
}

bool SdlHost::DestroyNativeWindow() {
  if (window_ == nullptr) return false;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  layout_ = {};
  return true;
}

}  // namespace charveil::platform

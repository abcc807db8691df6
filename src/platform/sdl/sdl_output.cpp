// SDL backend: the Output of platform/platform.h on an SDL2 window.
//
// Implements full screen in the desktop's own mode (a borderless window of the
// desktop's size) with the frame enlarged by the mode's whole-number scale and
// centred; or, for a mode to be taken, the display's mode of that size where
// it offers one, else the desktop's own mode with the frame fitted by
// FittedScreen (the largest size of its shape, centred, black around it; whole
// factors only with integerScale, and on surfaces whose pixels are not 32-bit
// B,G,R);
// presentation through the window surface (software, no GL), converting the
// surfaces' B,G,R rows of the frame's changed parts only; the refresh rate
// of the window's display mode.
#include "platform/sdl/sdl_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sdl/pixel_rows.h"

namespace charveil::platform {

void SdlOutput::UseWindow(SDL_Window* window) {
  window_ = window;
  layout_ = {};
}

bool SdlOutput::DisplaySize(std::int32_t* width, std::int32_t* height) {
  SDL_DisplayMode desktop;
  if (window_ == nullptr || SDL_GetDesktopDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &desktop) != 0 ||
      desktop.w <= 0 || desktop.h <= 0) {
    return false;
  }
  *width = desktop.w;
  *height = desktop.h;
  return true;
}

bool SdlOutput::SetMode(const DisplayMode& mode) {
  if (window_ == nullptr) return false;
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  // The display's own mode of the asked size where it offers one and the
  // mode is to be taken; else the desktop's mode, in which frames are scaled
  // and centred.
  SDL_DisplayMode candidates[2];
  int count = 0;
  for (int i = 0, modes = mode.scale > 0 ? 0 : SDL_GetNumDisplayModes(display); i < modes && count == 0; ++i) {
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
    // In the desktop's own mode the window is made borderless and of the
    // desktop's size; no mode is set.
    done = mode.scale > 0 ? SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0
                          : SDL_SetWindowDisplayMode(window_, &candidates[i]) == 0 &&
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

bool SdlOutput::Clear() {
  SDL_Surface* surface = Surface();
  if (surface == nullptr) return false;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  // The window no longer shows the frame: the next one goes out whole.
  borderDirty_ = true;
  return SDL_UpdateWindowSurface(window_) == 0;
}

void SdlOutput::Release() {
  if (window_ != nullptr) SDL_SetWindowFullscreen(window_, 0);
  fullScreen_ = false;
  layout_ = {};
}

SDL_Surface* SdlOutput::Surface() {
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
  if (fullScreen_ && mode_.scale == 0 && (surface->w != mode_.width || surface->h != mode_.height) &&
      IsBgr32(*surface->format) &&
      fitted_.Configure(mode_.width, mode_.height, surface->w, surface->h, integerScale_)) {
    layout.fitted = true;
    layout.frame = fitted_.target();
  }
  layout_ = layout;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  borderDirty_ = true;
  return surface;
}

std::int32_t SdlOutput::RefreshRate() {
  SDL_DisplayMode mode;
  if (window_ == nullptr || SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) != 0) {
    return 0;
  }
  return mode.refresh_rate;
}

bool SdlOutput::Draw(const Frame& frame) {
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

PixelRect SdlOutput::ConvertPart(SDL_Surface* surface, const Frame& frame, const PixelRect& part) {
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

void SdlOutput::FillBorder(SDL_Surface* surface) {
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

// Window pixels back to frame pixels: the frame's origin taken off, scaled
// back (rounding down, so that a point left of or above the frame stays
// negative and wraps in the position word as it would on a desktop).
std::uint32_t SdlOutput::FramePosition(std::int32_t windowX, std::int32_t windowY) const {
  const auto toFrame = [](std::int32_t position, std::int32_t origin, std::int32_t logical, std::int32_t shown) {
    if (logical <= 0 || shown <= 0) return position;
    const std::int64_t scaled = (std::int64_t{position} - origin) * logical;
    return static_cast<std::int32_t>(scaled >= 0 ? scaled / shown : -((-scaled + shown - 1) / shown));
  };
  const Layout& l = layout_;
  return PositionWord(toFrame(windowX, l.frame.x, l.logicalWidth, l.frame.width),
                      toFrame(windowY, l.frame.y, l.logicalHeight, l.frame.height));
}

}  // namespace charveil::platform

// DirectDrawOutput: EnumDisplaySettingsW for the modes the display lists, DirectDrawCreate and
// IDirectDraw4 for the exclusive full screen and the mode, a primary surface with one back buffer, and
// BitBlt from the frame's DIB section (SectionCopy).
#include "platform/win32/direct_draw_output.h"

#include <cstring>

#include "platform/win32/win32_host.h"

namespace charveil::platform {

bool DirectDrawOutput::DisplayHasMode() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  for (DWORD index = 0; EnumDisplaySettingsW(nullptr, index, &mode); ++index) {
    if (mode.dmPelsWidth == kModeWidth && mode.dmPelsHeight == kModeHeight) return true;
  }
  return false;
}

bool DirectDrawOutput::DisplaySize(std::int32_t* width, std::int32_t* height) {
  *width = kModeWidth;
  *height = kModeHeight;
  return true;
}

bool DirectDrawOutput::Acquire() {
  const HWND window = host_.window();
  if (window == nullptr) return false;
  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  if (version.dwMajorVersion <= 4 && version.dwMinorVersion < 10) return false;

  std::int32_t width = 0;
  std::int32_t height = 0;
  host_.ClientSize(&width, &height);
  SetWindowRgn(window, CreateRectRgn(0, 0, width, height), TRUE);

  IDirectDraw* first = nullptr;
  if (FAILED(DirectDrawCreate(nullptr, &first, nullptr))) return false;
  void* fourth = nullptr;
  first->QueryInterface(IID_IDirectDraw4, &fourth);
  first->Release();
  directDraw_ = static_cast<IDirectDraw4*>(fourth);
  if (directDraw_ == nullptr) return false;
  return SUCCEEDED(directDraw_->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
}

bool DirectDrawOutput::SetMode(const DisplayMode& mode) {
  ShowAllNext();
  if (directDraw_ == nullptr) return false;
  if (FAILED(directDraw_->SetDisplayMode(static_cast<DWORD>(mode.width), static_cast<DWORD>(mode.height),
                                         static_cast<DWORD>(mode.bitsPerPixel), 0, 0))) {
    return false;
  }
  // The flip chain: a primary surface with one back buffer. It is never
  // flipped; it only holds the display in the mode.
  DDSURFACEDESC2 description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  description.dwBackBufferCount = 1;
  if (FAILED(directDraw_->CreateSurface(&description, &primarySurface_, nullptr))) return false;
  DDSCAPS2 capabilities;
  std::memset(&capabilities, 0, sizeof capabilities);
  capabilities.dwCaps = DDSCAPS_BACKBUFFER;
  if (FAILED(primarySurface_->GetAttachedSurface(&capabilities, &backSurface_))) return false;
  // The monitors are where they are in the new mode only now.
  covers_.CoverOthers(host_.instance(), host_.window());
  return true;
}

bool DirectDrawOutput::ClearSurface(IDirectDrawSurface4* surface) {
  DDSURFACEDESC2 description;
  std::memset(&description, 0, sizeof description);
  description.dwSize = sizeof description;
  if (FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) return false;
  std::memset(description.lpSurface, 0, static_cast<std::size_t>(description.lPitch) * description.dwHeight);
  surface->Unlock(nullptr);
  return true;
}

bool DirectDrawOutput::Clear() {
  ShowAllNext();
  if (primarySurface_ == nullptr || backSurface_ == nullptr) return false;
  const bool primaryCleared = ClearSurface(primarySurface_);
  const bool backCleared = ClearSurface(backSurface_);
  return primaryCleared && backCleared;
}

void DirectDrawOutput::Release() {
  covers_.Remove();
  if (directDraw_ == nullptr) return;
  // The back buffer belongs to the flip chain and goes with the primary surface.
  if (primarySurface_ != nullptr) primarySurface_->Release();
  primarySurface_ = nullptr;
  backSurface_ = nullptr;
  directDraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  directDraw_->Release();
  directDraw_ = nullptr;
}

bool DirectDrawOutput::Draw(const Frame& frame) {
  if (frame.section.handle == nullptr || frame.width <= 0 || frame.rows <= 0) return false;
  return copy_.Present(frame, host_);
}

}  // namespace charveil::platform

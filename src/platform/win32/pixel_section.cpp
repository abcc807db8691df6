// Windows backend: pixel sections as GDI DIB sections.
//
// Implements imaging/pixel_section.h with CreateDIBSection, DeleteObject and
// GdiFlush. The handle is the section's HBITMAP, so that Present can select
// it into a memory device context and copy it to the window with BitBlt.
#include <windows.h>

#include <cstring>
#include <limits>

#include "imaging/pixel_section.h"

namespace charveil {

PixelSection CreatePixelSection(std::int32_t width, std::int32_t signedHeight) {
  if (width <= 0 || signedHeight == 0 || signedHeight == std::numeric_limits<std::int32_t>::min()) return {};
  const std::int64_t rows = signedHeight < 0 ? -std::int64_t{signedHeight} : signedHeight;
  const std::int64_t stride = ((std::int64_t{width} * 24 + 31) & ~std::int64_t{31}) / 8;
  if (stride * rows > std::numeric_limits<DWORD>::max()) return {};

  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return {};
  BITMAPINFO info;
  std::memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = signedHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * rows);
  info.bmiHeader.biXPelsPerMeter = 2816;
  info.bmiHeader.biYPelsPerMeter = 2816;
  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (section == nullptr || pixels == nullptr) {
    if (section != nullptr) DeleteObject(section);
    return {};
  }
  return {section, static_cast<std::uint8_t*>(pixels)};
}

void FreePixelSection(SectionHandle handle) {
  if (handle != nullptr) DeleteObject(static_cast<HBITMAP>(handle));
}

void FlushDrawing() { GdiFlush(); }

}  // namespace charveil

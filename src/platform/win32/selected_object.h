// SelectedObject: a GDI object selected into a device context for one scope.
#pragma once

#include <windows.h>

namespace charveil::platform {

// Selects the object (a bitmap into a memory context, a brush) and puts the
// previous one back on leaving.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  bool ok() const { return previous_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// Copies parts of a bitmap to a window; false when a copy fails. A part
// (x, y, width, height) is taken at `from` + (x, y) of the bitmap and lands
// at `to` + (x, y) x `scale` of the window, each pixel a `scale` x `scale`
// block (a whole-number factor repeats pixels exactly, in StretchBlt's
// COLORONCOLOR mode).
template <typename Parts>
bool CopyParts(HDC window, HBITMAP bitmap, const Parts& parts, POINT from, POINT to, int scale = 1) {
  HDC memory = CreateCompatibleDC(window);
  if (memory == nullptr) return false;
  bool copied = true;
  {
    const SelectedObject selected(memory, bitmap);
    copied = selected.ok();
    if (scale > 1) SetStretchBltMode(window, COLORONCOLOR);
    for (const auto& part : parts) {
      copied = copied && (scale > 1 ? StretchBlt(window, to.x + part.x * scale, to.y + part.y * scale,
                                                 part.width * scale, part.height * scale, memory, from.x + part.x,
                                                 from.y + part.y, part.width, part.height, SRCCOPY)
                                    : BitBlt(window, to.x + part.x, to.y + part.y, part.width, part.height, memory,
                                             from.x + part.x, from.y + part.y, SRCCOPY)) != 0;
    }
  }
  DeleteDC(memory);
  return copied;
}

}  // namespace charveil::platform

// SectionCopy: BitBlt (or, enlarged, StretchBlt) from the frame's DIB section, part by part.
#include "platform/win32/section_copy.h"

#include <span>

#include "platform/win32/selected_object.h"
#include "platform/win32/win32_host.h"

namespace charveil::platform {

bool SectionCopy::Present(const Frame& frame, Win32Host& host, POINT origin, int scale) {
  HDC dc = host.BeginDrawing();
  if (dc == nullptr) return false;
  // Moved stands first, so short-circuiting never skips it. The flag is only raised here, which
  // keeps an earlier ShowAllNext in force.
  if (place_.Moved(frame) || origin.x != origin_.x || origin.y != origin_.y || scale != scale_) wholeNext_ = true;
  origin_ = origin;
  scale_ = scale;
  const PixelRect whole[] = {{0, 0, frame.width, frame.rows}};
  const std::span<const PixelRect> parts = wholeNext_ ? std::span<const PixelRect>(whole) : frame.changed;
  // With origin.x 5, frame.x 10 and scale 2, the frame's left edge lands at 25.
  const bool drawn =
      CopyParts(dc, static_cast<HBITMAP>(frame.section.handle), parts, POINT{frame.section.left, frame.section.top},
                POINT{origin.x + frame.x * scale, origin.y + frame.y * scale}, scale);
  // A failed copy keeps the flag as it was, so a whole frame still owed is tried again.
  if (drawn) wholeNext_ = false;
  host.EndDrawing(dc);
  return drawn;
}

}  // namespace charveil::platform

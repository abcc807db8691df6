// Pixel sections: the platform's 24-bit pixel buffers that surfaces live in.
//
// The build links one implementation of these three functions. On Windows a
// section is a GDI DIB section (src/platform/win32; the handle is its HBITMAP,
// so it can be blitted to a window); elsewhere it is plain zero-filled memory
// (pixel_section.cpp here). The core never sees more than the opaque handle
// and the pixel address.
#pragma once

#include <cstdint>

namespace charveil {

using SectionHandle = void*;

struct PixelSection {
  SectionHandle handle = nullptr;
  std::uint8_t* pixels = nullptr;
};

// Creates a zero-filled 24-bit section `width` pixels wide and |signedHeight|
// rows tall, rows padded to 4 bytes; a negative height asks for a top-down
// section (row 0 first in memory), a positive one for a bottom-up section.
// Returns an empty section (both members null) when it cannot be created.
PixelSection CreatePixelSection(std::int32_t width, std::int32_t signedHeight);

// Releases a section made by CreatePixelSection; a null handle is ignored.
void FreePixelSection(SectionHandle handle);

// Finishes drawing the platform may still have queued on sections, so that
// their memory can be read and written directly.
void FlushDrawing();

}  // namespace charveil

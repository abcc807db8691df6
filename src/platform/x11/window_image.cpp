// WindowImage: an XImage in MIT-SHM shared memory, or in plain memory when the extension is missing or
// the server cannot reach the segment (a display on another machine).
#include "platform/x11/window_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/x11/x_errors.h"

namespace charveil::platform {
namespace {

// Sends rectangles of a client-side image to an X window, from a shared memory segment if the
// server can attach one and from heap memory otherwise. Create tries CreateShared first and falls
// back to XCreateImage; on both paths Accept decides whether the window takes 32-bit pixels as
// they are or needs 16-bit ones, which get a separate 32-bit buffer. Put converts the given parts
// from that buffer when packed_ is set, then sends them and waits for the server. Destroy undoes
// either kind of image, and Create starts with it, so one object can be set up again.
bool IsBgr32(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 &&
         image.blue_mask == 0xFF;
}

// Where a channel's mask starts and how many bits it has; false for an empty or broken mask.
bool MaskField(unsigned long mask, int* shift, int* bits) {
  // A zero mask would keep the first loop below running forever, and a higher one does not fit a
  // 16-bit pixel.
  if (mask == 0 || mask > 0xFFFF) return false;
  *shift = 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    ++*shift;
  }
  *bits = 0;
  // For 0x07E0 the first loop leaves a shift of 5, and this one counts 6 bits.
  while ((mask & 1) != 0) {
    mask >>= 1;
    ++*bits;
  }
  // Bits left after the first run mean a mask with a gap; more than 8 bits would make the loss in
  // Configure negative.
  return mask == 0 && *bits <= 8;
}

}  // namespace

bool PixelPacking16::Configure(const XImage& image) {
  if (image.bits_per_pixel != 16) return false;
  const unsigned long masks[3] = {image.red_mask, image.green_mask, image.blue_mask};
  for (int i = 0; i < 3; ++i) {
    int bits = 0;
    if (!MaskField(masks[i], &shift[i], &bits)) return false;
    loss[i] = 8 - bits;
  }
  return true;
}

void PixelPacking16::PackRow(const std::uint8_t* bgrx, std::int32_t width, std::uint16_t* out) const {
  for (std::int32_t x = 0; x < width; ++x, bgrx += 4) {
    // With 5-6-5 masks, red 255, green 128 and blue 8 become 31 << 11 | 32 << 5 | 1, which is
    // 0xFC01.
    out[x] = static_cast<std::uint16_t>((bgrx[2] >> loss[0]) << shift[0] | (bgrx[1] >> loss[1]) << shift[1] |
                                        (bgrx[0] >> loss[2]) << shift[2]);
  }
}

bool WindowImage::Accept(const Visual& visual, int depth) {
  const bool trueColor = visual.c_class == TrueColor;
  if (trueColor && IsBgr32(*image_)) {
    packed_ = false;
    return true;
  }
  if (trueColor && packing_.Configure(*image_)) {
    packed_ = true;
    return true;
  }
  // One Create can come here twice, for the shared and then the plain image, so the message is
  // printed once per object.
  if (!formatReported_) {
    std::fprintf(stderr,
                 "charveil: the window's pixels are %d bits deep (%d bits a pixel%s); only TrueColor windows of "
                 "15, 16, 24 or 32 bits can be drawn into, so nothing is drawn\n",
                 depth, image_->bits_per_pixel, trueColor ? "" : ", not TrueColor");
    formatReported_ = true;
  }
  return false;
}

bool WindowImage::AllocateUnpacked(std::int32_t width, std::int32_t height) {
  if (!packed_) return true;
  unpacked_.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(width) * height]());
  return unpacked_ != nullptr;
}

bool WindowImage::Create(Display* display, Visual* visual, int depth, std::int32_t width, std::int32_t height) {
  // Must come before display_ changes, since a shared image is detached from the display it was
  // attached to.
  Destroy();
  display_ = display;
  if (width <= 0 || height <= 0) return false;
  if (CreateShared(visual, depth, width, height)) return true;
  image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image_ == nullptr || !Accept(*visual, depth)) {
    Destroy();
    return false;
  }
  // Our rows are little-endian words; Xlib reorders them for a server of the other order.
  image_->byte_order = LSBFirst;
  // XDestroyImage releases the data with free, so it has to come from the malloc family.
  image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line), height));
  if (image_->data == nullptr || !AllocateUnpacked(width, height)) {
    std::fprintf(stderr, "charveil: no memory for a %dx%d image\n", width, height);
    Destroy();
    return false;
  }
  return true;
}

bool WindowImage::CreateShared(Visual* visual, int depth, std::int32_t width, std::int32_t height) {
  if (XShmQueryExtension(display_) == False) return false;
  image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_,
                           static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image_ == nullptr) return false;
  // The server reads the segment directly, with no reordering by Xlib, so another byte order is
  // left to the plain image.
  if (image_->byte_order != LSBFirst || !Accept(*visual, depth) ||
      !AllocateUnpacked(width, height)) {
    XDestroyImage(image_);
    image_ = nullptr;
    return false;
  }
  segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
  if (segment_.shmid < 0) {
    XDestroyImage(image_);
    image_ = nullptr;
    return false;
  }
  segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
  const bool mapped = segment_.shmaddr != reinterpret_cast<char*>(-1);
  bool attached = false;
  if (mapped) {
    segment_.readOnly = False;
    // XShmAttach merely queues the request; a refusal arrives later as an X error. XSync brings it
    // in, and an unchanged error count means the server did attach.
    const std::uint64_t errors = XErrorCount();
    attached = XShmAttach(display_, &segment_) != False;
    XSync(display_, False);
    attached = attached && XErrorCount() == errors;
  }
  // Marked for removal at once: it goes when the last of us and the server lets go, however we end.
  shmctl(segment_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (mapped) shmdt(segment_.shmaddr);
    XDestroyImage(image_);
    image_ = nullptr;
    segment_ = {};
    return false;
  }
  image_->data = segment_.shmaddr;
  shared_ = true;
  return true;
}

void WindowImage::Destroy() {
  unpacked_.reset();
  packed_ = false;
  if (image_ == nullptr) return;
  if (shared_) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    // Cleared so that XDestroyImage does not free an address that belongs to the segment; shmdt
    // unmaps it afterwards.
    image_->data = nullptr;
    XDestroyImage(image_);
    shmdt(segment_.shmaddr);
    segment_ = {};
    shared_ = false;
  } else {
    XDestroyImage(image_);  // frees the data too
  }
  image_ = nullptr;
}

void WindowImage::Put(Window window, GC gc, std::span<const PixelRect> parts) {
  if (image_ == nullptr) return;
  bool sent = false;
  for (const PixelRect& part : parts) {
    // A negative size would turn into a huge unsigned one in the calls below.
    if (part.width <= 0 || part.height <= 0) continue;
    if (packed_) Pack(part);
    const int x = originX_ + part.x;
    const int y = originY_ + part.y;
    if (shared_) {
      XShmPutImage(display_, window, gc, image_, part.x, part.y, x, y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height), False);
    } else {
      XPutImage(display_, window, gc, image_, part.x, part.y, x, y, static_cast<unsigned>(part.width),
                static_cast<unsigned>(part.height));
    }
    sent = true;
  }
  // One round trip covers all parts. Once it returns, the server has read the shared pixels and
  // they can be overwritten.
  if (sent) XSync(display_, False);
}

void WindowImage::Pack(const PixelRect& part) {
  const std::int32_t width = image_->width;
  for (std::int32_t y = part.y; y < part.y + part.height; ++y) {
    // The two buffers have different strides: at width 5 an unpacked row is 20 bytes, while a
    // 16-bit row padded to 32 bits is 12.
    const auto* row = reinterpret_cast<const std::uint8_t*>(unpacked_.get() + std::ptrdiff_t{y} * width + part.x);
    auto* out = reinterpret_cast<std::uint16_t*>(image_->data + std::ptrdiff_t{y} * image_->bytes_per_line) + part.x;
    packing_.PackRow(row, part.width, out);
  }
}

}  // namespace charveil::platform

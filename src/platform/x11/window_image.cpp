// WindowImage: an XImage in MIT-SHM shared memory, or in plain memory when the extension is missing or
// the server cannot reach the segment (a display on another machine).
#include "platform/x11/window_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/x11/x_errors.h"

namespace charveil::platform {
namespace {

bool IsBgr32(const XImage& image) {
  return image.bits_per_pixel == 32 && image.red_mask == 0xFF0000 && image.green_mask == 0xFF00 &&
         image.blue_mask == 0xFF;
}

}  // namespace

bool WindowImage::Create(Display* display, Visual* visual, int depth, std::int32_t width, std::int32_t height) {
  Destroy();
  display_ = display;
  if (width <= 0 || height <= 0) return false;
  if (CreateShared(visual, depth, width, height)) return true;
  image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image_ == nullptr || !IsBgr32(*image_)) {
    std::fprintf(stderr, "charveil: the window's pixels are not 32-bit B, G, R (depth %d); nothing is drawn\n",
                 depth);
    Destroy();
    return false;
  }
  // Our rows are little-endian words; Xlib reorders them for a server of the other order.
  image_->byte_order = LSBFirst;
  image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line), height));
  if (image_->data == nullptr) {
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
  if (!IsBgr32(*image_) || image_->byte_order != LSBFirst) {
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
  if (image_ == nullptr) return;
  if (shared_) {
    XShmDetach(display_, &segment_);
    XSync(display_, False);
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
    if (part.width <= 0 || part.height <= 0) continue;
    if (shared_) {
      XShmPutImage(display_, window, gc, image_, part.x, part.y, part.x, part.y, static_cast<unsigned>(part.width),
                   static_cast<unsigned>(part.height), False);
    } else {
      XPutImage(display_, window, gc, image_, part.x, part.y, part.x, part.y, static_cast<unsigned>(part.width),
                static_cast<unsigned>(part.height));
    }
    sent = true;
  }
  if (sent) XSync(display_, False);
}

}  // namespace charveil::platform

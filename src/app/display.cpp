// OWindow's full-screen display: taking the display in the screen's mode, giving it
// back, and presenting 24-bit bitmaps in the window.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "app/window.h"

namespace charveil {
namespace {

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool OWindow::EnterFullScreen() {
  if (displayHeld) return true;
  fullScreen = false;
  if (!host_.output().Acquire()) return false;
  displayHeld = true;
  if (!host_.output().SetMode(screenMode)) {
    LeaveFullScreen();
    return false;
  }
  // A display that could not be blackened still shows the frames that
  // follow, so the result of the clear does not decide anything.
  host_.output().Clear();
  fullScreen = true;
  return true;
}

bool OWindow::LeaveFullScreen() {
  fullScreen = false;
  if (displayHeld) {
    host_.output().Release();
    displayHeld = false;
  }
  host_.PlaceWindow(x, y, clientWidth, clientHeight);
  return true;
}

void OWindow::Present(const OBitmap* bitmap, std::int32_t destX, std::int32_t destY, const Rect* rect) {
  if (bitmap == nullptr || bitmap->store->pixels == nullptr) return;
  PixelStore& store = *bitmap->store;

  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = store.width;
  std::int64_t height = store.height;
  if (rect != nullptr) {
    left = rect->left;
    top = rect->top;
    width = std::llabs(std::int64_t{rect->right} - rect->left);
    height = std::llabs(std::int64_t{rect->bottom} - rect->top);
  }
  // The area lands at (destX + left, destY + top); only the part that lies
  // on the bitmap is copied, each pixel still to its own place.
  const std::int64_t fromX = std::max<std::int64_t>(left, 0);
  const std::int64_t fromY = std::max<std::int64_t>(top, 0);
  const std::int64_t toX = std::min<std::int64_t>(left + width, store.width);
  const std::int64_t toY = std::min<std::int64_t>(top + height, store.height);
  if (fromX >= toX || fromY >= toY) return;

  platform::Frame frame;
  frame.firstRow = RowAddress(store.pixels, store.stride, store.height, static_cast<std::int32_t>(fromY)) + fromX * 3;
  frame.rowStep = RowStep(store.stride);
  frame.width = static_cast<std::int32_t>(toX - fromX);
  frame.rows = static_cast<std::int32_t>(toY - fromY);
  frame.x = ClampToInt32(destX + fromX);
  frame.y = ClampToInt32(destY + fromY);
  // Seen from the top of the section, a bottom-up surface's spare row comes
  // first, so image row y is section row y + 1.
  frame.section = {store.dib, static_cast<std::int32_t>(fromX),
                   static_cast<std::int32_t>(fromY) + (RowsBottomUp ? 1 : 0)};

  // What changed since the last presentation, inside the area presented.
  // Damage that lies partly outside it has not all been shown, so it stays.
  std::int32_t count = 0;
  for (const Rect& damage : store.damage.rects()) {
    const std::int64_t left = std::max<std::int64_t>(damage.left, fromX);
    const std::int64_t top = std::max<std::int64_t>(damage.top, fromY);
    const std::int64_t right = std::min<std::int64_t>(damage.right, toX);
    const std::int64_t bottom = std::min<std::int64_t>(damage.bottom, toY);
    if (left >= right || top >= bottom) continue;
    presentedChanges_[count++] = {static_cast<std::int32_t>(left - fromX), static_cast<std::int32_t>(top - fromY),
                                  static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
  }
  frame.changed = {presentedChanges_, static_cast<std::size_t>(count)};
  store.damage.ClearInside({static_cast<std::int32_t>(fromX), static_cast<std::int32_t>(fromY),
                            static_cast<std::int32_t>(toX), static_cast<std::int32_t>(toY)});
  host_.output().Present(frame);
}

}  // namespace charveil

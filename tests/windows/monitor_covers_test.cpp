// The covers over the monitors that do not show the show: which places get one (from made-up monitor
// lists), and real cover windows under Wine (black, topmost, where they were asked, input passed on).
#include "platform/win32/monitor_covers.h"

#include <gtest/gtest.h>

#include <vector>

namespace charveil::platform {
namespace {

// One row of the table below. The lists are compared with ==, so a row fixes the order of the
// places returned as well as which ones they are.
struct CoverCase {
  const char* name;
  std::vector<PixelRect> monitors;
  PixelRect shown;
  std::vector<PixelRect> expected;
};

TEST(MonitorsToCoverTest, CoversEveryMonitorButTheOneShowingTheShowOnce) {
  const PixelRect left{0, 0, 1920, 1080};
  const PixelRect right{1920, 0, 1280, 1024};
  // Desktop coordinates start at the primary monitor's top left corner, so a monitor to the left
  // of it or above it has negative ones.
  const PixelRect beforePrimary{-1024, -200, 1024, 768};
  // Each rectangle is left, top, width, height. The show need not match a monitor exactly. For the
  // show across two, columns 1800 to 2824 put 120 on the left monitor and 904 on the right, so the
  // right one counts as showing it and the left gets the cover.
  const CoverCase cases[] = {
      {"one monitor", {left}, {0, 0, 1024, 768}, {}},
      {"show on the first of two", {left, right}, left, {right}},
      {"show on the second of two", {left, right}, {1920, 0, 1024, 768}, {left}},
      {"a monitor left of and above the primary", {left, beforePrimary}, left, {beforePrimary}},
      {"mirrored monitors", {left, left}, left, {}},
      {"one place listed twice is covered once", {left, right, right}, left, {right}},
      {"show across two: the one with more of it", {left, right}, {1800, 0, 1024, 768}, {left}},
      {"show on none: the first counts as its own", {left, right, beforePrimary},
       {5000, 5000, 10, 10}, {right, beforePrimary}},
      {"an empty monitor is left out", {left, {3200, 0, 0, 768}, right}, left, {right}},
      {"no monitors", {}, left, {}},
  };
  for (const CoverCase& test : cases) {
    EXPECT_EQ(MonitorsToCover(test.monitors, test.shown), test.expected) << test.name;
  }
}

// A plain window that records the messages of the kinds covers pass on.
std::vector<MSG> received;

// Keys and mouse messages are stored and answered here, so the default handling never acts on
// them. Everything else must go to DefWindowProcW, as the messages sent during creation need its
// answers. The time and the pointer position of the record stay zero.
LRESULT CALLBACK RecordInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)) {
    received.push_back({window, message, wParam, lParam, 0, {}});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Empties this thread's message queue and returns instead of waiting for more. The null window
// takes in messages for every window of the thread, so input that was posted to the show gets to
// RecordInput before the test counts it.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(MonitorCoversTest, RealCoversAreBlackTopmostAtTheirPlacesAndPassInputToTheShow) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW showClass{};
  showClass.lpfnWndProc = RecordInput;
  showClass.hInstance = instance;
  showClass.lpszClassName = L"cover test show";
  ASSERT_NE(RegisterClassW(&showClass), 0);
  // A popup without a border has its client area at the window's own corner, so (20, 30) is also
  // the client origin that the click's expected position is reckoned from.
  const HWND show = CreateWindowExW(0, L"cover test show", L"show", WS_POPUP | WS_VISIBLE, 20, 30, 100, 80, nullptr,
                                    nullptr, instance, nullptr);
  ASSERT_NE(show, nullptr);

  const PixelRect places[] = {{200, 100, 50, 40}, {300, 150, 30, 20}};
  MonitorCovers covers;
  covers.Cover(instance, show, places);
  ASSERT_EQ(covers.windows().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const HWND cover = covers.windows()[i];
    RECT rect{};
    GetWindowRect(cover, &rect);
    EXPECT_EQ((PixelRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}), places[i]);
    EXPECT_TRUE(IsWindowVisible(cover));
    EXPECT_NE(GetWindowLongW(cover, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindowLongW(cover, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    // Has a pending WM_PAINT handled at once, without the message loop, so that the pixel is read
    // after painting.
    UpdateWindow(cover);
    HDC dc = GetDC(cover);
    // The point (10, 10) lies inside both covers, the smaller being 30 x 20.
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0)) << "cover " << i;
    ReleaseDC(cover, dc);
  }

  // A key as it is; a click at (4, 5) of the first cover at that desktop place in the show's client
  // area, which starts at (20, 30).
  received.clear();
  SendMessageW(covers.windows()[0], WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageW(covers.windows()[0], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 5));
  Pump();
  // Fatal on a mismatch, because the lines below index both entries.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(received[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
  // This comes to (184, 75): the cover's corner plus the click, less the show's origin.
  EXPECT_EQ(received[1].lParam, MAKELPARAM(200 + 4 - 20, 100 + 5 - 30));

  // Copied first, since Remove empties the list and the old handles are still needed to see that
  // the windows are gone.
  const std::vector<HWND> made(covers.windows().begin(), covers.windows().end());
  covers.Remove();
  EXPECT_TRUE(covers.windows().empty());
  for (const HWND cover : made) EXPECT_FALSE(IsWindow(cover));
  DestroyWindow(show);
}

}  // namespace
}  // namespace charveil::platform

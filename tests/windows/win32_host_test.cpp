// The Win32 hosts under the shell, on real windows: messages through the
// window procedure to the events (and to DefWindowProc where the shell
// leaves them), the close path, frames blitted from DIB sections with the
// spare row skipped, the show's screen over the monitor enlarged by its
// scale, display changes followed, and the preview's screen
// fitted into its window.
#include "platform/win32/win32_screen_host.h"

#include "platform/win32/monitor_covers.h"
#include "platform/win32/win32_preview_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/window.h"
#include "imaging/bitmap.h"
#include "app/screen_layout.h"

namespace charveil {
namespace {

// Records every event as text; takes the window without the display.
class RecordingWindow : public OWindow {
 public:
  using OWindow::OWindow;
  std::vector<std::string> events;
  int ticksBeforeClose = -1;

  bool OnCreate() override { return true; }
  void OnTick(std::uint32_t) override {
    if (ticksBeforeClose >= 0 && ticksBeforeClose-- == 0) Close();
  }
  void OnKeyDown(std::int32_t key, std::int32_t modifiers) override { Add("down", key, modifiers); }
  void OnKeyUp(std::int32_t key, std::int32_t modifiers) override { Add("up", key, modifiers); }
  void OnRButtonDown(std::int32_t x, std::int32_t y) override { Add("right", x, y); }
  void OnSize() override { Add("size", clientWidth, clientHeight); }
  void OnLButtonDown(std::int32_t x, std::int32_t y) override { Add("left", x, y); }
  void OnOtherButtonDown(std::int32_t x, std::int32_t y) override { Add("other", x, y); }
  void OnDisplayChange() override { events.push_back("display"); }
  void OnDestroy() override { events.push_back("destroy"); }

 private:
  void Add(const char* what, std::int32_t a, std::int32_t b) {
    events.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  }
};

class Win32HostTest : public ::testing::Test {
 protected:
  platform::Win32ScreenHost host{GetModuleHandleA(nullptr)};
  RecordingWindow window{host};

  void SetUp() override {
    window.borderless = true;
    window.fixedSize = true;
    // A class of its own for each test: a second registration of a name fails.
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(window.Create("Test", name, 64, 48, SW_SHOWNOACTIVATE));
    ASSERT_NE(host.window(), nullptr);
    window.Show();
  }
};

TEST_F(Win32HostTest, RoutesNativeMessagesToTheEventsAndTheRestToDefaultProcessing) {
  const HWND hwnd = host.window();
  EXPECT_EQ(window.clientWidth, 64);
  EXPECT_EQ(window.clientHeight, 48);
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU),
            WS_POPUP | WS_SYSMENU);

  SendMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
  SendMessageA(hwnd, WM_KEYUP, 'A', 0);
  SendMessageA(hwnd, WM_RBUTTONDOWN, 0, MAKELPARAM(7, 9));
  // A position left of the window arrives as an unsigned 16-bit value.
  SendMessageA(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(-1, 3));
  // Alt as a system key reaches the events and goes on to default processing.
  SendMessageA(hwnd, WM_SYSKEYDOWN, VK_MENU, 1 << 29);
  // The middle and side buttons are one event; a display change another.
  SendMessageA(hwnd, WM_MBUTTONDOWN, 0, MAKELPARAM(2, 3));
  SendMessageA(hwnd, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(4, 5));
  SendMessageA(hwnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080));
  const std::vector<std::string> expected = {"down 27 0", "up 65 0",    "right 7 9", "left 65535 3",
                                             "down 18 0", "other 2 3", "other 4 5", "display"};
  EXPECT_EQ(window.events, expected);

  // Maximise is swallowed; the system's close command is not.
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_TRUE(IsWindow(hwnd));
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(host.window(), nullptr);
  // The destruction posted the quit message: the pump ends at once with 0.
  EXPECT_EQ(window.Run(), 0);
  EXPECT_EQ(window.events.back(), "destroy");
}

TEST_F(Win32HostTest, CloseFromATickEndsThePumpWithStatusZero) {
  window.SetFrameInterval(5);
  window.ticksBeforeClose = 3;
  EXPECT_EQ(window.Run(), 0);
  EXPECT_FALSE(IsWindow(host.window()));
  EXPECT_EQ(window.events, (std::vector<std::string>{"destroy"}));
}

TEST_F(Win32HostTest, PresentBlitsImageRowsFromTheSectionBelowItsSpareRow) {
  // Every pixel of the 5 x 4 image has its own colour, so a frame read one
  // row or one column off shows.
  OBitmap image;
  ASSERT_TRUE(image.Allocate(5, 4, 0));
  const auto colorAt = [](std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(40 + 20 * x + 50 * y);
  };
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 0; x < 5; ++x) {
      std::uint8_t* p = image.Row(y) + 3 * x;
      p[0] = colorAt(x, y);  // blue
      p[1] = 0;
      p[2] = static_cast<std::uint8_t>(255 - colorAt(x, y));  // red
    }
  }
  const Rect part{1, 1, 4, 3};  // columns 1-3 of rows 1-2
  window.Present(&image, 10, 20);
  window.Present(&image, 30, 20, &part);
  GdiFlush();

  HDC dc = GetDC(host.window());
  ASSERT_NE(dc, nullptr);
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 0; x < 5; ++x) {
      const COLORREF expected = RGB(255 - colorAt(x, y), 0, colorAt(x, y));
      EXPECT_EQ(GetPixel(dc, 10 + x, 20 + y), expected) << "whole image, pixel " << x << ", " << y;
      const bool inPart = x >= 1 && x < 4 && y >= 1 && y < 3;
      if (inPart) {
        EXPECT_EQ(GetPixel(dc, 30 + x, 20 + y), expected) << "part, pixel " << x << ", " << y;
      }
    }
  }
  ReleaseDC(host.window(), dc);
}

// Repaints a rectangle of the image in a pattern of its own (never the window's white background) and
// records it as changed.
void Repaint(OBitmap& image, const Rect& area, std::uint8_t seed) {
  for (std::int32_t y = area.top; y < area.bottom; ++y) {
    std::uint8_t* row = image.Row(y);
    for (std::int32_t x = area.left; x < area.right; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(seed + 5 * x);
      row[3 * x + 1] = static_cast<std::uint8_t>(seed * 3 + 7 * y);
      row[3 * x + 2] = static_cast<std::uint8_t>(x ^ y ^ seed) & 0x7F;
    }
  }
  image.AddDamage(area);
}

// How many pixels of the window at (x, y) differ from the image.
int PixelsUnlike(HWND window, OBitmap& image, std::int32_t x, std::int32_t y) {
  GdiFlush();
  HDC dc = GetDC(window);
  int unlike = 0;
  for (std::int32_t row = 0; row < image.store->height; ++row) {
    const std::uint8_t* pixel = image.Row(row);
    for (std::int32_t column = 0; column < image.store->width; ++column, pixel += 3) {
      if (GetPixel(dc, x + column, y + row) != RGB(pixel[2], pixel[1], pixel[0])) ++unlike;
    }
  }
  ReleaseDC(window, dc);
  return unlike;
}

TEST_F(Win32HostTest, PresentingOnlyWhatChangedShowsWhatAWholeCopyWould) {
  // Each step changes parts of the image and presents it (or a part of it); afterwards the window
  // must show the whole image, as if every present had copied all of it.
  struct Step {
    const char* what;
    std::vector<Rect> changes;
    std::optional<Rect> presented;  // the part presented, else the whole image
    bool repaintWindow = false;     // the window is painted over before the present
  };
  const Step steps[] = {
      {"the first frame", {{0, 0, 40, 30}}, {}},
      {"one rectangle", {{3, 2, 9, 7}}, {}},
      {"two corners", {{0, 0, 2, 2}, {35, 25, 40, 30}}, {}},
      {"a change presented through a part of the image", {{10, 10, 20, 20}}, Rect{8, 8, 30, 24}},
      {"the change outside that part, shown later", {{25, 2, 28, 4}, {2, 26, 39, 29}}, Rect{20, 0, 40, 6}},
      {"what the part left out", {}, {}},
      {"a thin column", {{12, 3, 13, 29}}, {}},
      {"nothing changed after a paint message", {}, {}, true},
  };
  OBitmap image;
  ASSERT_TRUE(image.Allocate(40, 30, 0));
  std::uint8_t seed = 11;
  for (const Step& step : steps) {
    for (const Rect& change : step.changes) Repaint(image, change, seed += 37);
    if (step.repaintWindow) {
      InvalidateRect(host.window(), nullptr, TRUE);
      UpdateWindow(host.window());
    }
    window.Present(&image, 5, 6, step.presented ? &*step.presented : nullptr);
    if (step.presented) continue;  // the rest of the image is still to come
    EXPECT_EQ(PixelsUnlike(host.window(), image, 5, 6), 0) << step.what;
  }
}

// The window's client area as 0xRRGGBB values, row by row, read in one copy.
std::vector<std::uint32_t> ClientPixels(HWND window, std::int32_t width, std::int32_t height) {
  GdiFlush();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<std::uint32_t> pixels;
  if (section != nullptr) {
    const HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    pixels.assign(first, first + std::size_t(width) * height);
    for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    SelectObject(memory, previous);
    DeleteObject(section);
  }
  DeleteDC(memory);
  ReleaseDC(window, dc);
  return pixels;
}

// Paints the whole client area white, as the class background erases it, without telling the output.
void PaintOverWindow(HWND window) {
  HDC dc = GetDC(window);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(window, dc);
}

// How many pixels of the window differ from the image enlarged `scale` times and centred in it, with
// black around it.
int PixelsUnlikeScaled(HWND window, OBitmap& image, std::int32_t scale) {
  RECT client{};
  GetClientRect(window, &client);
  const std::int32_t width = client.right;
  const std::int32_t height = client.bottom;
  const std::int32_t left = (width - image.store->width * scale) / 2;
  const std::int32_t top = (height - image.store->height * scale) / 2;
  const std::vector<std::uint32_t> shown = ClientPixels(window, width, height);
  if (shown.empty()) return width * height;
  int unlike = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::int32_t column = x - left >= 0 ? (x - left) / scale : -1;
      const std::int32_t row = y - top >= 0 ? (y - top) / scale : -1;
      std::uint32_t expected = 0;
      if (column >= 0 && column < image.store->width && row >= 0 && row < image.store->height) {
        const std::uint8_t* pixel = image.Row(row) + 3 * column;
        expected = std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0];
      }
      if (shown[std::size_t(y) * width + x] != expected) ++unlike;
    }
  }
  return unlike;
}

TEST(DesktopOutputTest, ShowsTheScreenOverTheMonitorEnlargedByItsScaleCentredInBlack) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  const PixelRect monitor = platform::PrimaryMonitor();
  ASSERT_GT(monitor.width, 0);
  // An odd size, so that the bands either side differ by a pixel where the rest does not split evenly.
  constexpr std::int32_t kWidth = 41;
  constexpr std::int32_t kHeight = 29;
  for (const std::int32_t scale : {1, 2, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    platform::Win32ScreenHost host{instance, false};
    RecordingWindow window{host};
    window.borderless = true;
    window.fixedSize = true;
    const std::string name = "DesktopOutputTest" + std::to_string(scale);
    ASSERT_TRUE(window.Create("Test", name.c_str(), 64, 48, SW_SHOWNOACTIVATE));
    window.Show();
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(host.output().DisplaySize(&width, &height));
    EXPECT_EQ(width, monitor.width);
    EXPECT_EQ(height, monitor.height);

    platform::Output& output = host.output();
    ASSERT_TRUE(output.Acquire());
    ASSERT_TRUE(output.SetMode({kWidth, kHeight, 0, scale}));
    output.Clear();
    host.ClientSize(&width, &height);
    EXPECT_EQ(width, monitor.width);
    EXPECT_EQ(height, monitor.height);

    OBitmap image;
    ASSERT_TRUE(image.Allocate(kWidth, kHeight, 0));
    Repaint(image, {0, 0, kWidth, kHeight}, 23);
    window.Present(&image, 0, 0);
    EXPECT_EQ(PixelsUnlikeScaled(host.window(), image, scale), 0) << "the first frame";
    Repaint(image, {5, 3, 17, 11}, 71);
    Repaint(image, {30, 20, 41, 29}, 130);
    window.Present(&image, 0, 0);
    EXPECT_EQ(PixelsUnlikeScaled(host.window(), image, scale), 0) << "two changed parts";
    // Painted over, bands and all: a paint message makes the next frame, with nothing changed, show
    // everything again.
    PaintOverWindow(host.window());
    InvalidateRect(host.window(), nullptr, FALSE);
    UpdateWindow(host.window());
    window.Present(&image, 0, 0);
    EXPECT_EQ(PixelsUnlikeScaled(host.window(), image, scale), 0) << "after a paint message";
    output.Release();
  }
}

TEST(DesktopOutputTest, DisplayChangesPutTheWindowBackOverTheMonitorWithOneSizeMessage) {
  const PixelRect monitor = platform::PrimaryMonitor();
  platform::Win32ScreenHost host{GetModuleHandleA(nullptr), false};
  RecordingWindow window{host};
  window.borderless = true;
  window.fixedSize = true;
  ASSERT_TRUE(window.Create("Test", "DesktopOutputDisplayChange", 64, 48, SW_SHOWNOACTIVATE));
  window.Show();
  ASSERT_TRUE(host.output().Acquire());
  ASSERT_TRUE(host.output().SetMode({40, 30, 0, 1}));
  // Elsewhere and smaller, as a window over a monitor that changed would be.
  SetWindowPos(host.window(), nullptr, 10, 10, 100, 80, SWP_NOZORDER | SWP_NOACTIVATE);
  window.events.clear();
  for (int change = 0; change < 3; ++change) {
    PostMessageA(host.window(), WM_DISPLAYCHANGE, 32, MAKELPARAM(monitor.width, monitor.height));
  }
  platform::Message message;
  while (host.TakeMessage(&message)) host.DeliverMessage(message);
  RECT placed{};
  GetWindowRect(host.window(), &placed);
  EXPECT_EQ((PixelRect{placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top}), monitor);
  // Each change reaches the show (the pointer's first place is taken again); the window is placed once,
  // after the last.
  const std::string size = "size " + std::to_string(monitor.width) + " " + std::to_string(monitor.height);
  EXPECT_EQ(window.events, (std::vector<std::string>{"display", "display", "display", size}));
  host.output().Release();
}

// How many pixels of the window's `width` x `height` client area are not `color`.
int PixelsNot(HWND window, std::int32_t width, std::int32_t height, COLORREF color) {
  GdiFlush();
  HDC dc = GetDC(window);
  int unlike = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (GetPixel(dc, x, y) != color) ++unlike;
    }
  }
  ReleaseDC(window, dc);
  return unlike;
}

TEST(Win32PreviewHostTest, FitsTheScreenIntoTheChildWindowAndShowsItAllAgainAfterAPaintMessage) {
  // A parent a sixteenth of the screen's size each way, so the whole screen fits it without bands.
  constexpr std::int32_t kWidth = kFixedScreenWidth / 16;
  constexpr std::int32_t kHeight = kFixedScreenHeight / 16;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  const HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                      nullptr, instance, nullptr);
  ASSERT_NE(parent, nullptr);
  {
    platform::Win32PreviewHost host{instance, parent};
    RecordingWindow window{host};
    ASSERT_TRUE(window.Create("Test", "Win32PreviewHostTest", 0, 0, SW_SHOWNOACTIVATE));
    ASSERT_NE(host.window(), nullptr);
    window.Show();
    // The preview's display is its window.
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(host.output().DisplaySize(&width, &height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    // One colour over the whole screen (never the window's white background).
    OBitmap image;
    ASSERT_TRUE(image.Allocate(kFixedScreenWidth, kFixedScreenHeight, 0));
    for (std::int32_t y = 0; y < kFixedScreenHeight; ++y) {
      std::uint8_t* row = image.Row(y);
      for (std::int32_t x = 0; x < kFixedScreenWidth; ++x) {
        row[3 * x] = 90;       // blue
        row[3 * x + 1] = 40;   // green
        row[3 * x + 2] = 200;  // red
      }
    }
    const COLORREF shown = RGB(200, 40, 90);
    window.Present(&image, 0, 0);
    EXPECT_EQ(PixelsNot(host.window(), kWidth, kHeight, shown), 0) << "the first frame";

    // The paint message erases the window; the next frame changes nothing, yet must bring all of it back.
    InvalidateRect(host.window(), nullptr, TRUE);
    UpdateWindow(host.window());
    window.Present(&image, 0, 0);
    EXPECT_EQ(PixelsNot(host.window(), kWidth, kHeight, shown), 0) << "after the paint message";
  }
  DestroyWindow(parent);
}

}  // namespace
}  // namespace charveil

// Host: the one interface through which the window shell reaches the platform.
//
// It offers what the screensaver needs and nothing more: one native window
// with its messages (in our own vocabulary, which every backend translates
// its native events into), a millisecond clock with a timed wait for input,
// the state of the modifier keys, the cursor and message boxes; and, as an
// object of its own (Output), the display taken full screen and the 24-bit
// frames presented on it. Backends live in the folders beside this header
// (headless, sdl, x11, win32).
//
// The base classes carry the parts every backend shares: the window's
// message target, the queue of posted messages, the default processing of a
// message (so that closing works alike everywhere), the monotonic clock and
// the count of frames presented. The optional capabilities (window
// placement, cursor, key state, message boxes, taking and releasing the
// display, timer period) do nothing by default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "imaging/pixel_rect.h"
#include "imaging/pixel_section.h"

namespace charveil::platform {

enum class MessageKind : std::uint8_t {
  Create,
  Destroy,
  Close,
  Size,
  Paint,
  ShowWindow,
  KeyDown,
  KeyUp,
  Char,
  SysKeyDown,
  SysKeyUp,
  Command,
  SysCommand,
  MouseMove,
  LButtonDown,
  LButtonUp,
  LButtonDblClk,
  RButtonDown,
  RButtonUp,
  OtherButtonDown,  // the middle or a side button pressed
  DisplayChange,    // the display's mode or monitors changed, which may move the pointer with them
  Quit,
  Other,
};

// One message. `param1` holds the key code, the character, the command
// identifier, the system command or the quit code; `param2` holds a mouse
// position as a position word (x in the low 16 bits, y in the high 16 bits)
// or, for key messages, the key's context bits (kKeyContextAlt).
struct Message {
  MessageKind kind = MessageKind::Other;
  std::uint32_t param1 = 0;
  std::uint32_t param2 = 0;
};

inline constexpr std::uint32_t PositionWord(std::int32_t x, std::int32_t y) {
  return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}

// Virtual-key codes of the keys the shell and the backends care about.
inline constexpr std::uint32_t kKeyShift = 16;
inline constexpr std::uint32_t kKeyControl = 17;
inline constexpr std::uint32_t kKeyAlt = 18;
inline constexpr std::uint32_t kKeyEscape = 27;
inline constexpr std::uint32_t kKeyF4 = 115;

// Context bit of a key message's `param2`: Alt was down when the key event
// happened. Asking for the key state when the message is handled is too
// late: a quick release may already have been read.
inline constexpr std::uint32_t kKeyContextAlt = 1u << 29;

// System commands carried by MessageKind::SysCommand.
inline constexpr std::uint32_t kSysCommandMove = 0xF010;
inline constexpr std::uint32_t kSysCommandMaximize = 0xF030;
inline constexpr std::uint32_t kSysCommandClose = 0xF060;
inline constexpr std::uint32_t kSysCommandKeyMenu = 0xF100;

// Receives the messages of the window once the shell has attached itself.
class MessageTarget {
 public:
  virtual void Deliver(const Message& message) = 0;

 protected:
  ~MessageTarget() = default;
};

struct WindowClass {
  const char* name = "";
  std::uint32_t backgroundColor = 0xFFFFFF;  // 0xRRGGBB
};

// A side of 0 (or less) asks for the platform's default size: its own where
// it has one, else 640 x 480.
struct WindowOptions {
  const char* className = "";
  const char* title = "";
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool caption = true;      // false: borderless
  bool sizingFrame = true;  // false: fixed size

  bool defaultSize() const { return width <= 0 || height <= 0; }
  std::int32_t widthOrDefault() const { return defaultSize() ? 640 : width; }
  std::int32_t heightOrDefault() const { return defaultSize() ? 480 : height; }
};

// The screen the show draws, as the display is to show it. With `scale` 0 the display is put in a mode of
// the screen's size where it has one (else the screen is fitted into it); with `scale` s >= 1 the display
// keeps its own mode and shows the screen enlarged s times by pixel repetition, centred, black around it.
struct DisplayMode {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitsPerPixel = 0;
  std::int32_t scale = 0;
};

// Where a frame lies in its pixel section (pixel_section.h), for platforms
// that copy from sections themselves: the section, and the frame's top-left
// pixel in the section's own coordinates (row 0 at the top, as the platform's
// drawing calls count rows, spare row included).
struct SectionArea {
  SectionHandle handle = nullptr;
  std::int32_t left = 0;
  std::int32_t top = 0;
};

// A frame to present: `rows` rows of `width` B,G,R pixels, the first at
// `firstRow`, each next one `rowStep` bytes further (negative for surfaces
// stored bottom-up). It goes to (x, y) of the window's client area.
// `changed` are the parts (counted from the frame's first pixel) that differ from what was presented there before
// (rectangles inside the frame, possibly overlapping); a host whose window
// still shows that may update only these (nothing when there are none), and
// updates the whole frame when its window lost it.
struct Frame {
  const std::uint8_t* firstRow = nullptr;
  std::ptrdiff_t rowStep = 0;
  std::int32_t width = 0;
  std::int32_t rows = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::span<const PixelRect> changed;
  SectionArea section;
};

// Where a part of a frame (frame pixels) lands on a screen: in screen
// pixels, clipped to the frame and to `visible` (screen pixels); empty when
// nothing of it is left.
PixelRect PartOnScreen(const Frame& frame, const PixelRect& part, const PixelRect& visible);

// The frame's pixel that lands on screen pixel (x, y).
inline const std::uint8_t* FramePixel(const Frame& frame, std::int32_t x, std::int32_t y) {
  return frame.firstRow + std::ptrdiff_t{y - frame.y} * frame.rowStep + std::ptrdiff_t{x - frame.x} * 3;
}

// Copies what a part of the frame (frame pixels) puts on a screen of
// `screenWidth` x `screenHeight` B,G,R pixels (rows top-down, no padding)
// and returns where it landed (empty when it missed the screen).
PixelRect CopyFramePart(const Frame& frame, const PixelRect& part, std::uint8_t* screen, std::int32_t screenWidth,
                        std::int32_t screenHeight);

// Output: where the frames go. The display, taken full screen in a mode and
// given back, and the frames presented on it.
class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  virtual ~Output() = default;

  // Acquire takes the display for the window (where there is nothing to
  // take, SetMode alone decides), SetMode puts the window full screen in a
  // mode, Clear blacks it out, and Release gives it back.
  virtual bool Acquire() { return true; }
  virtual bool SetMode(const DisplayMode& mode) = 0;
  virtual bool Clear() = 0;
  virtual void Release() {}
  // How many times a second the display shows a new picture; 0 when the
  // platform cannot tell.
  virtual std::int32_t RefreshRate() { return 0; }
  // The size in pixels of what the show can fill in its own mode: the desktop
  // mode of the window's display, or the window it was given. False when the
  // platform cannot tell; the show then draws its fixed 1024 x 768 screen.
  virtual bool DisplaySize(std::int32_t* /*width*/, std::int32_t* /*height*/) { return false; }
  // Copies a frame into the window (Draw) and counts it when drawn. False
  // when nothing could be drawn.
  bool Present(const Frame& frame);
  // Frames presented so far (the tick rate is the shell's: OWindow::tickCount).
  std::int64_t presentCount() const { return presentCount_; }

 protected:
  // Copies a frame into the window; parts outside the client area are
  // clipped. False when nothing could be drawn.
  virtual bool Draw(const Frame& frame) = 0;
  // Called after each frame drawn, with the number drawn so far.
  virtual void Presented(std::int64_t /*count*/) {}

 private:
  std::int64_t presentCount_ = 0;
};

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  // The window. RegisterWindowClass fails when the platform cannot make
  // windows at all; CreateNativeWindow makes the one hidden window.
  virtual bool RegisterWindowClass(const WindowClass& windowClass) = 0;
  virtual bool CreateNativeWindow(const WindowOptions& options) = 0;
  virtual void ClientSize(std::int32_t* width, std::int32_t* height) = 0;
  // Shows the window and brings its content up to date.
  virtual void ShowNativeWindow(std::int32_t showCommand) = 0;
  // The optional capabilities below do nothing unless a backend has them.
  // Puts the window back on the desktop at (x, y) with the given client size.
  virtual void PlaceWindow(std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*width*/, std::int32_t /*height*/) {}
  virtual void HideCursor() {}
  // Whether the key of a virtual-key code is down at this moment.
  virtual bool IsKeyDown(std::uint32_t /*key*/) { return false; }
  // A modal box with one OK button; returns when it is dismissed.
  virtual void ShowMessageBox(const char* /*text*/, const char* /*caption*/) {}
  // Where the pointer is at this moment in the screen's pixels, which no move of the window changes; false
  // where the backend cannot tell, and only its mouse messages' window positions say where it is.
  virtual bool PointerOnScreen(std::int32_t* /*x*/, std::int32_t* /*y*/) { return false; }

  // Where the window's frames go.
  virtual Output& output() = 0;

  // Time. The clock counts milliseconds and wraps; unless a backend has a
  // clock of its own it is the monotonic clock (monotonic_clock.h), which
  // timed waits can aim at to the nanosecond. WaitForInput returns when
  // input arrives, a stop is asked for (it becomes a message) or
  // `milliseconds` have passed, which may be seconds.
  virtual std::uint32_t Milliseconds();
  virtual void WaitForInput(std::uint32_t milliseconds) = 0;
  // The finest timer period the platform offers, 0 when it has no such
  // setting; Begin asks for it (false when refused), End gives it back.
  virtual std::uint32_t FinestTimerPeriod() { return 0; }
  virtual bool BeginTimerPeriod(std::uint32_t /*milliseconds*/) { return false; }
  virtual void EndTimerPeriod(std::uint32_t /*milliseconds*/) {}

  // Messages. From the moment a target is attached, the window's messages
  // go to it; before that they get default processing.
  void AttachTarget(MessageTarget* target) { target_ = target; }
  // Takes the next message off the queue: posted messages first, then the
  // platform's own, then a pending quit.
  bool TakeMessage(Message* message);
  // Hands a message to the target (or default processing) and returns when
  // it has been handled.
  void DeliverMessage(const Message& message);
  void QueueMessage(const Message& message) { posted_.push_back(message); }
  void PostQuit(std::uint32_t code);
  // What the platform does with a message the window leaves alone: a close
  // destroys the window (which sends Destroy), the system close command
  // closes it, and Alt+F4 gives that command (Alt as the F4 message's context
  // bit records it).
  virtual void DefaultProcessing(const Message& message);

 protected:
  // The next native message, translated; false when none is waiting.
  virtual bool NextNativeMessage(Message* message) = 0;
  // False when there was no window to destroy.
  virtual bool DestroyNativeWindow() = 0;

 private:
  MessageTarget* target_ = nullptr;
  std::deque<Message> posted_;
  bool quitPending_ = false;
  std::uint32_t quitCode_ = 0;
};

}  // namespace charveil::platform

// OWindow's creation, message routing and paced pump.
#include "app/window.h"

#include <algorithm>
#include <cstring>

#include "app/report_error.h"

namespace charveil {

using platform::Message;
using platform::MessageKind;

OWindow::OWindow(platform::Host& host) : host_(host) {}

OWindow::~OWindow() { host_.AttachTarget(nullptr); }

bool OWindow::Create(const char* windowTitle, const char* className, std::int32_t width, std::int32_t height,
                     std::int32_t show) {
  if (width != 0) clientWidth = width;
  if (height != 0) clientHeight = height;
  showCommand = show;

  if (!host_.RegisterWindowClass({className, backgroundColor})) {
    ShowMessage(host_, "Can't register window class", "Error");
    return false;
  }
  platform::WindowOptions options;
  options.className = className;
  options.title = windowTitle;
  const bool defaultSize = width == 0 || height == 0;
  options.width = defaultSize ? 0 : width;
  options.height = defaultSize ? 0 : height;
  options.caption = !borderless;
  options.sizingFrame = !fixedSize;
  if (!host_.CreateNativeWindow(options)) {
    ShowMessage(host_, "Can't create window", "Error");
    return false;
  }
  windowCreated = true;
  host_.AttachTarget(this);

  const std::size_t length = std::min(std::strlen(windowTitle), sizeof title - 1);
  std::memcpy(title, windowTitle, length);
  title[length] = '\0';
  host_.ClientSize(&clientWidth, &clientHeight);

  if (OnCreate()) return true;
  OnDestroy();
  return false;
}

void OWindow::Show() { host_.ShowNativeWindow(showCommand); }

namespace {

// Display refreshes per second assumed when the host cannot tell.
constexpr std::int32_t kDefaultRefreshRate = 60;
// Ticks further behind than this after a wake-up are not caught up: the
// program could not run at all (a stopped process, a machine asleep).
constexpr std::uint32_t kLongestCatchUp = 1000;
// The longest single sleep; the pump wakes, finds nothing due and sleeps on.
constexpr std::int64_t kLongestSleep = 3600000;

// Whether the clock value `now` has reached `moment`; both wrap at 32 bits.
bool Reached(std::uint32_t now, std::uint32_t moment) { return static_cast<std::int32_t>(now - moment) >= 0; }

}  // namespace

int OWindow::Run() {
  const std::uint32_t period = host_.FinestTimerPeriod();
  const bool periodSet = period != 0 && host_.BeginTimerPeriod(period);
  const std::int32_t reported = host_.output().RefreshRate();
  const std::int32_t rate = reported > 0 ? reported : kDefaultRefreshRate;
  // At most one presentation per refresh: whole milliseconds, rounded up.
  refreshPeriod_ = static_cast<std::uint32_t>((1000 + rate - 1) / rate);

  const std::uint32_t start = host_.Milliseconds();
  runStartTime = start;
  lastTickTime = start;
  tickDue_ = start;
  quietUntil_ = start;
  presentOpens_ = start;
  Message message;
  for (;;) {
    if (host_.TakeMessage(&message)) {
      if (message.kind == MessageKind::Quit) break;
      host_.DeliverMessage(message);
      continue;
    }
    std::uint32_t now = host_.Milliseconds();
    SkipStalledTime(now);
    if (RunDueTicks(now)) framePending_ = true;
    if (ending_) continue;  // nothing more is shown; the quit message comes next
    now = host_.Milliseconds();
    if (framePending_ && Reached(now, presentOpens_)) {
      framePending_ = false;
      presentOpens_ = now + refreshPeriod_;
      OnPresent();
      now = host_.Milliseconds();
    }
    const std::uint32_t wake = NextWake();
    if (!Reached(now, wake)) host_.WaitForInput(wake - now);
  }

  if (periodSet) host_.EndTimerPeriod(period);
  OnDestroy();
  return static_cast<int>(message.param1);
}

bool OWindow::RunDueTicks(std::uint32_t now) {
  bool ran = false;
  while (!ending_) {
    // Read for every tick, so that SetFrameInterval works while running too.
    const auto interval = static_cast<std::uint32_t>(std::max(frameInterval, 0));
    const std::uint32_t due = tickDue_ + interval;
    if (!Reached(now, due)) break;
    // Without an interval every pass is one tick, on time.
    const std::uint32_t tickTime = interval == 0 ? now : due;
    const std::uint32_t elapsed = tickTime - tickDue_;
    tickDue_ = tickTime;
    lastTickTime = host_.Milliseconds();
    ++tickCount;
    ran = true;
    OnTick(elapsed);
    if (interval == 0) break;
  }
  return ran;
}

void OWindow::SkipStalledTime(std::uint32_t now) {
  const auto interval = static_cast<std::uint32_t>(std::max(frameInterval, 0));
  const std::uint32_t nextDue = tickDue_ + interval;
  const std::uint32_t from = Reached(quietUntil_, nextDue) ? quietUntil_ : nextDue;
  if (!Reached(now, from) || now - from <= kLongestCatchUp) return;
  tickDue_ += now - from - kLongestCatchUp;
}

std::uint32_t OWindow::NextWake() {
  if (framePending_) return presentOpens_;
  const auto interval = static_cast<std::int64_t>(std::max(frameInterval, 0));
  const std::int64_t ticks = std::max(TicksUntilChange(), 1);
  const auto change = static_cast<std::uint32_t>(tickDue_ + std::min(ticks * interval, kLongestSleep));
  quietUntil_ = change;
  return Reached(change, presentOpens_) ? change : presentOpens_;
}

void OWindow::Close() { host_.DeliverMessage({MessageKind::Close, 0, 0}); }

std::int32_t OWindow::ModifierState() {
  std::int32_t mask = 0;
  if (host_.IsKeyDown(platform::kKeyShift)) mask |= kModifierShift;
  if (host_.IsKeyDown(platform::kKeyControl)) mask |= kModifierControl;
  if (host_.IsKeyDown(platform::kKeyAlt)) mask |= kModifierAlt;
  return mask;
}

void OWindow::Deliver(const Message& message) {
  // Mouse positions: the low and high halves of the position word, unsigned.
  const std::int32_t mouseX = static_cast<std::int32_t>(message.param2 & 0xFFFFu);
  const std::int32_t mouseY = static_cast<std::int32_t>(message.param2 >> 16);
  const std::int32_t key = static_cast<std::int32_t>(message.param1);

  switch (message.kind) {
    case MessageKind::Create:
      return;
    case MessageKind::Destroy:
      ending_ = true;
      host_.PostQuit(0);
      return;
    case MessageKind::Size:
      // A window of a new size, or one uncovered, may have lost the frame:
      // the next presentation shows it again, even with no tick in between.
      framePending_ = true;
      host_.ClientSize(&clientWidth, &clientHeight);
      OnSize();
      return;
    case MessageKind::Paint:
    case MessageKind::ShowWindow:
      framePending_ = true;
      OnPaint(nullptr);
      return;
    case MessageKind::KeyDown:
      OnKeyDown(key, ModifierState());
      return;
    case MessageKind::KeyUp:
      OnKeyUp(key, ModifierState());
      return;
    case MessageKind::Char:
      OnChar(static_cast<std::int8_t>(message.param1 & 0xFFu), ModifierState());
      return;
    case MessageKind::SysKeyDown:
      if (message.param1 == platform::kKeyAlt) OnKeyDown(key, ModifierState());
      break;
    case MessageKind::SysKeyUp:
      if (message.param1 == platform::kKeyAlt) OnKeyUp(key, ModifierState());
      break;
    case MessageKind::Command:
      for (const auto& control : controls) {
        if (control->commandId == (message.param1 & 0xFFFFu)) OnCommand(control.get());
      }
      return;
    case MessageKind::SysCommand:
      if (message.param1 == platform::kSysCommandMove || message.param1 == platform::kSysCommandMaximize ||
          message.param1 == platform::kSysCommandKeyMenu) {
        return;
      }
      break;
    case MessageKind::MouseMove:
      OnMouseMove(mouseX, mouseY);
      break;
    case MessageKind::LButtonDown:
      OnLButtonDown(mouseX, mouseY);
      break;
    case MessageKind::LButtonUp:
      OnLButtonUp(mouseX, mouseY);
      break;
    case MessageKind::LButtonDblClk:
      OnLButtonDblClk(mouseX, mouseY);
      return;
    case MessageKind::RButtonDown:
      OnRButtonDown(mouseX, mouseY);
      return;
    case MessageKind::RButtonUp:
      OnRButtonUp(mouseX, mouseY);
      return;
    case MessageKind::OtherButtonDown:
      OnOtherButtonDown(mouseX, mouseY);
      break;
    case MessageKind::DisplayChange:
      OnDisplayChange();
      break;
    default:
      break;
  }
  host_.DefaultProcessing(message);
}

}  // namespace charveil

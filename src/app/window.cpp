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

int OWindow::Run() {
  const std::uint32_t period = host_.FinestTimerPeriod();
  const bool periodSet = period != 0 && host_.BeginTimerPeriod(period);

  lastTickTime = host_.Milliseconds();
  Message message;
  for (;;) {
    if (host_.TakeMessage(&message)) {
      if (message.kind == MessageKind::Quit) break;
      host_.DeliverMessage(message);
      continue;
    }
    // Read on every pass, so that SetFrameInterval works while running too.
    const auto interval = static_cast<std::uint32_t>(std::max(frameInterval, 0));
    // Wait only for what is left of the interval, so that ticks come every
    // interval and not every interval plus the time a tick takes.
    std::uint32_t now = host_.Milliseconds();
    std::uint32_t elapsed = now - lastTickTime;
    if (elapsed < interval) {
      host_.WaitForInput(interval - elapsed);
      now = host_.Milliseconds();
      elapsed = now - lastTickTime;
    }
    if (elapsed >= interval) {
      lastTickTime = now;
      OnTick(elapsed);
    }
  }

  if (periodSet) host_.EndTimerPeriod(period);
  OnDestroy();
  return static_cast<int>(message.param1);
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
      host_.PostQuit(0);
      return;
    case MessageKind::Size:
      host_.ClientSize(&clientWidth, &clientHeight);
      OnSize();
      return;
    case MessageKind::Paint:
    case MessageKind::ShowWindow:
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
    default:
      break;
  }
  host_.DefaultProcessing(message);
}

}  // namespace charveil

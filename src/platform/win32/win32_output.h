// Win32Output: what the Windows outputs share: the host whose window they draw into, the calls that
// tell them the window lost what it showed or the monitors changed, the display's size and its
// refresh rate.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace charveil::platform {

class Win32Host;

class Win32Output : public Output {
 public:
  // What the window showed may be gone (a paint message, a restore): the next frame shows all of it.
  virtual void ShowAllNext() = 0;
  // The monitors changed (their modes or their places, the last of a burst of changes): an output that
  // covers a monitor follows it. Nothing by default.
  virtual void FollowDisplay() {}
  // The primary monitor's size: the show runs there.
  bool DisplaySize(std::int32_t* width, std::int32_t* height) override;
  // The rate of the display's current mode (EnumDisplaySettings).
  std::int32_t RefreshRate() override;

 protected:
  explicit Win32Output(Win32Host& host) : host_(host) {}

  Win32Host& host_;
};

}  // namespace charveil::platform

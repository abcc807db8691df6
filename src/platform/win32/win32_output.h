// Win32Output: what the Windows outputs share: the host whose window they draw into, the call that
// tells them the window lost what it showed, and the display's refresh rate.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace charveil::platform {

class Win32Host;

class Win32Output : public Output {
 public:
  // What the window showed may be gone (a paint message, a restore): the next frame shows all of it.
  virtual void ShowAllNext() = 0;
  // The rate of the display's current mode (EnumDisplaySettings).
  std::int32_t RefreshRate() override;

 protected:
  explicit Win32Output(Win32Host& host) : host_(host) {}

  Win32Host& host_;
};

}  // namespace charveil::platform

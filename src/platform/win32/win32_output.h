// Win32Output: what the Windows outputs share: the host whose window they draw into, and the call
// that tells them the window lost what it showed.
#pragma once

#include "platform/platform.h"

namespace charveil::platform {

class Win32Host;

class Win32Output : public Output {
 public:
  // What the window showed may be gone (a paint message, a restore): the next frame shows all of it.
  virtual void ShowAllNext() = 0;

 protected:
  explicit Win32Output(Win32Host& host) : host_(host) {}

  Win32Host& host_;
};

}  // namespace charveil::platform

// The screensaver command line as the system and Explorer write it.
#include "app/saver_command.h"

#include <gtest/gtest.h>

namespace charveil {
namespace {

TEST(SaverCommand, ReadsEveryFormTheSystemUses) {
  struct Case {
    const char* arguments;
    SaverMode mode;
    std::uintptr_t window;
  };
  const Case cases[] = {
      {"/s", SaverMode::Show, 0},
      {"-S", SaverMode::Show, 0},
      {"  /s  ", SaverMode::Show, 0},
      {"/p 1234", SaverMode::Preview, 1234},
      {"/P:1234", SaverMode::Preview, 1234},
      {"-p   66", SaverMode::Preview, 66},
      {"/p 18446744073709551615", SaverMode::Preview, 18446744073709551615u},
      {"/c", SaverMode::Settings, 0},
      {"/C:5678", SaverMode::Settings, 5678},
      {"-c 42", SaverMode::Settings, 42},
      {"", SaverMode::Settings, 0},
      {"   ", SaverMode::Settings, 0},
      {"/a", SaverMode::Nothing, 0},
      {"/A 99", SaverMode::Nothing, 0},
      // A preview with no window to draw into has nothing to do.
      {"/p", SaverMode::Nothing, 0},
      {"/p:", SaverMode::Nothing, 0},
      {"/p x12", SaverMode::Nothing, 0},
      {"/p 12x", SaverMode::Nothing, 0},
      {"/p 0", SaverMode::Nothing, 0},
      {"/p 99999999999999999999999", SaverMode::Nothing, 0},
      // Settings with a window that is not a number: the box has no owner.
      {"/c:abc", SaverMode::Settings, 0},
      // Everything else runs the show.
      {"/x", SaverMode::Show, 0},
      {"/start", SaverMode::Show, 0},
      {"s", SaverMode::Show, 0},
      {"/", SaverMode::Show, 0},
      {"picture.asc", SaverMode::Show, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const SaverCommand command = ParseSaverCommand(c.arguments);
    EXPECT_EQ(command.mode, c.mode);
    EXPECT_EQ(command.window, c.window);
  }
}

}  // namespace
}  // namespace charveil

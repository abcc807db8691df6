// The run command's frames: the screen after every K-th tick and after the last, as a run stopped at that
// tick ends with it, whether or not the pump presented a frame then (the intro is a still screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/image.h"
#include "support/fixtures.h"
#include "support/run_tool.h"

namespace charveil::testing {
namespace {

RgbaImage Read(const std::filesystem::path& path) {
  RgbaImage image;
  std::string error;
  EXPECT_TRUE(tools::ReadImage(path.string(), &image, &error)) << error;
  return image;
}

TEST(RunFrames, EveryKthTickAndTheLastAreWrittenAsARunStoppedThereEnds) {
  TempDir dir;
  const std::filesystem::path frames = dir.path() / "frames";
  const ToolResult run = RunTool({"run", "--dir", CHARVEIL_ASSETS, "--ticks", "1000", "--out", dir.File("last.png"),
                                  "--frames-dir", frames.string(), "--every", "256"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(frames)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000256.png", "frame-000512.png", "frame-000768.png",
                                             "frame-001000.png"}));

  // Tick 256 is inside the intro, 768 inside the first reveal.
  for (const std::string tick : {"256", "768"}) {
    SCOPED_TRACE(tick);
    const ToolResult stopped =
        RunTool({"run", "--dir", CHARVEIL_ASSETS, "--ticks", tick, "--out", dir.File("stopped.png")});
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    const RgbaImage expected = Read(dir.File("stopped.png"));
    const RgbaImage frame = Read(frames / ("frame-000" + tick + ".png"));
    EXPECT_EQ(frame.width, expected.width);
    EXPECT_EQ(frame.height, expected.height);
    EXPECT_TRUE(frame.rgba == expected.rgba) << "the frame of tick " << tick << " differs from the run stopped there";
  }
  EXPECT_TRUE(Read(frames / "frame-001000.png").rgba == Read(dir.File("last.png")).rgba);
}

}  // namespace
}  // namespace charveil::testing

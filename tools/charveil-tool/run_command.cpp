// charveil-tool run: the whole screensaver (start-up, N ticks of the pump,
// teardown) on the headless platform in a directory, with a virtual clock so
// that a run repeats exactly; writes the frame after the last tick as PNG,
// and presented frames along the way when asked.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/main_window.h"
#include "app/program.h"
#include "charveil-tool/commands.h"
#include "clip/clip_key.h"
#include "common/image.h"
#include "platform/headless/headless_host.h"

namespace charveil::tools {

namespace {

struct RunOptions {
  std::filesystem::path directory;
  std::int64_t ticks = 0;
  std::uint32_t seed = 0;
  std::filesystem::path output;
  std::filesystem::path framesDirectory;
  std::int64_t every = 1;
  std::int32_t displayWidth = 0;  // 0: no display size, the fixed 1024 x 768 screen
  std::int32_t displayHeight = 0;
};

RgbaImage ScreenImage(const platform::HeadlessHost& host) {
  RgbaImage image;
  image.width = host.output().screenWidth();
  image.height = host.output().screenHeight();
  const std::vector<std::uint8_t>& bgr = host.output().screen();
  image.rgba.resize(bgr.size() / 3 * 4);
  for (std::size_t i = 0, o = 0; i + 2 < bgr.size(); i += 3, o += 4) {
    image.rgba[o] = bgr[i + 2];
    image.rgba[o + 1] = bgr[i + 1];
    image.rgba[o + 2] = bgr[i];
    image.rgba[o + 3] = 255;
  }
  const platform::HeadlessOutput& output = host.output();
  if (output.modeScale() > 0) return OnDisplay(image, output.modeScale(), output.displayWidth, output.displayHeight);
  return image;
}

bool WriteScreen(const platform::HeadlessHost& host, const std::filesystem::path& path) {
  std::string error;
  if (WritePng(path, ScreenImage(host), &error)) return true;
  ReportFailure("run", path, error);
  return false;
}

int RunHeadless(const RunOptions& options) {
  if (!std::filesystem::is_directory(options.directory)) {
    ReportFailure("run", options.directory, "no such directory");
    return 1;
  }
  if (!options.framesDirectory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.framesDirectory, error);
    if (error) {
      ReportFailure("run", options.framesDirectory, error.message());
      return 1;
    }
  }

  platform::HeadlessHost host(options.seed);
  host.output().displayWidth = options.displayWidth;
  host.output().displayHeight = options.displayHeight;
  OMainWindow window(host, options.directory, ClipKeyFromEnvironment());
  window.stopAfterTicks = options.ticks;
  bool framesWritten = true;
  std::int64_t lastWritten = 0;
  if (!options.framesDirectory.empty()) {
    // The screen changes only when a frame is presented, which is after a
    // run of ticks: each frame is named after the tick it shows, and one
    // is written whenever the ticks have passed a multiple of `every`.
    host.output().SetPresentObserver([&](std::int64_t) {
      const std::int64_t tick = window.tickCount;
      if (tick / options.every == lastWritten / options.every || !framesWritten) return;
      lastWritten = tick;
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(tick));
      framesWritten = WriteScreen(host, options.framesDirectory / name);
    });
  }
  RunMainWindow(window, host, 1);

  // The program has shown its own message on stderr when it stopped early.
  if (host.output().presentCount() == 0) return 1;
  if (!WriteScreen(host, options.output) || !framesWritten) return 1;
  if (window.tickCount < options.ticks) {
    std::cerr << "charveil-tool run: the show ended after " << window.tickCount << " of " << options.ticks
              << " ticks\n";
    return 1;
  }
  return 0;
}

}  // namespace

void AddRunCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<RunOptions>();
  CLI::App* command = app.add_subcommand(
      "run", "Runs the screensaver without a screen in DIR for N ticks and writes the last frame as PNG");
  AddPathOption(command, "--dir", options->directory, "Directory holding intro.clp, f001.fnt and *.asc")->required();
  command->add_option("--ticks", options->ticks, "Number of frame ticks to run")->required()->check(
      CLI::Range(std::int64_t{1}, std::int64_t{1} << 40));
  command->add_option("--seed", options->seed, "Start of the virtual millisecond clock (default 0)");
  AddPathOption(command, "--out", options->output, "PNG file for the frame after the last tick")->required();
  CLI::Option* frames = AddPathOption(command, "--frames-dir", options->framesDirectory,
                                      "Directory for frames as PNG, each named after the tick it shows");
  command->add_option("--every", options->every, "Write the first frame presented after every K-th tick (default 1)")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40))
      ->needs(frames);
  AddSizeOption(command, "--screen", options->displayWidth, options->displayHeight, 16384,
                "Run on a display of WxH: the screen laid out for it, and the frames written as it shows them "
                "(default: the 1024x768 screen)");
  command->callback([options, &status] { status = RunHeadless(*options); });
}

}  // namespace charveil::tools

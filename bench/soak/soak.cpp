// charveil_soak: the show on the headless platform for a great many ticks,
// as fast as the machine runs it (the virtual clock never waits). Prints the
// resident memory once the first cycle of twelve effects is over and at the
// end, the picture switches and the time per tick.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "app/program.h"
#include "platform/headless/headless_host.h"

namespace {

// A field of /proc/self/status in KiB ("VmRSS"); -1 when missing.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon is part of the comparison, so a field whose name merely begins the same way does
    // not match. stol skips the blanks before the number and stops at the unit: "VmRSS:   1234 kB"
    // gives 1234.
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Processor time used by all threads of the process, in seconds.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the show headless over a folder of data files for many ticks and prints its memory and "
               "time per tick."};
  std::string directory;
  std::int64_t ticks = 1000000;
  app.add_option("DIR", directory, "folder with f001.fnt, intro.clp and the *.asc pictures")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--ticks", ticks, "ticks to run (default 1000000)")->check(CLI::PositiveNumber);
  // Returns from main at once on --help or a bad argument.
  CLI11_PARSE(app, argc, argv);

  // The host comes before the window that is built on it, so it is destroyed after it.
  charveil::platform::HeadlessHost host;
  charveil::OMainWindow window(host, directory, charveil::ClipKey::Default());
  std::int64_t switches = 0;
  std::int32_t lastEffectIndex = 0;
  long firstCycleKib = -1;
  std::int64_t firstCycleTick = 0;
  // Runs at each present and sees a picture switch as a change of the effect index. It captures
  // the locals by reference, so they must outlive the run.
  host.output().SetPresentObserver([&](std::int64_t) {
    const std::int64_t tick = window.tickCount;
    const std::int32_t effectIndex = window.schedule.effectIndex;
    if (effectIndex == lastEffectIndex) return;
    ++switches;
    // The index starts at 0, so coming back to 0 from another value ends a cycle. The test for a
    // negative value keeps the first reading, and later cycles leave it alone.
    if (effectIndex == 0 && firstCycleKib < 0) {
      firstCycleKib = StatusKib("VmRSS");
      firstCycleTick = tick;
    }
    lastEffectIndex = effectIndex;
  });
  // Must be set before RunMainWindow, as it is what ends the show here.
  window.stopAfterTicks = ticks;

  const auto start = std::chrono::steady_clock::now();
  // Wall and CPU time are both read around the run alone, so building the window is not counted.
  const double cpuStart = CpuSeconds();
  const int status = charveil::RunMainWindow(window, host, 1);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  const long endKib = StatusKib("VmRSS");

  // The headless host keeps message boxes instead of showing them; one in the list counts as
  // failure, and its text goes to stderr.
  if (!host.messageBoxes().empty()) {
    std::fprintf(stderr, "charveil_soak: %s: %s\n", directory.c_str(), host.messageBoxes().front().text.c_str());
    return 1;
  }
  const std::int64_t ticksRun = window.tickCount;
  std::printf("ticks: %lld, picture switches: %lld, status %d\n", static_cast<long long>(ticksRun),
              static_cast<long long>(switches), status);
  std::printf("resident memory after the first cycle of 12 effects (tick %lld): %ld KiB\n",
              static_cast<long long>(firstCycleTick), firstCycleKib);
  std::printf("resident memory at the end: %ld KiB (%+ld KiB)\n", endKib, endKib - firstCycleKib);
  // Seconds over ticks, times a million: 5 s for 1,000,000 ticks prints as 5.00 us.
  std::printf("time per tick: %.2f us wall, %.2f us CPU (%.1f s in all)\n", 1e6 * wall / static_cast<double>(ticksRun),
              1e6 * cpu / static_cast<double>(ticksRun), wall);
  // Succeeds only if the show ran exactly the ticks asked for, so a run that ended early fails.
  return ticksRun == ticks ? 0 : 1;
}

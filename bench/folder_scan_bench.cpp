// The search of a photo folder of 10,000 files in 100 nested folders, with
// hidden and thumbnail folders beside them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/folder_scan.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

class ScanTree {
 public:
  // Spreads 100 leaf folders over ten parents: folder 37 becomes 7/37, beside 7 and 17 in the same
  // parent. Each leaf gets 100 empty .jpg files, 10,000 in all, and one more inside its @eaDir
  // folder. The process id in the root's name keeps two runs at once from sharing or deleting each
  // other's tree.
  ScanTree() {
    root_ = std::filesystem::temp_directory_path() / ("charveil-scan-bench-" + std::to_string(::getpid()));
    for (int folder = 0; folder < kFolders; ++folder) {
      const auto path = root_ / std::to_string(folder % 10) / std::to_string(folder);
      std::filesystem::create_directories(path / "@eaDir");
      for (int file = 0; file < kFilesPerFolder; ++file) std::ofstream(path / (std::to_string(file) + ".jpg"));
      std::ofstream(path / "@eaDir" / "thumb.jpg");
    }
  }
  ~ScanTree() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

void BM_FolderScan10000Files(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count; the tree is built once, outside the timed loop, and removed at exit.
  static const ScanTree tree;
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    charveil::platform::ScanPhotoFolder(
        tree.root(), [&](const charveil::ScannedPhoto&) { return ++found > 0; }, nullptr);
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = static_cast<double>(found);
}
BENCHMARK(BM_FolderScan10000Files)->Unit(benchmark::kMillisecond);

}  // namespace

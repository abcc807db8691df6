// charveil-tool scan: the photo folder search of the Windows show, run in a
// process of its own: a folder on a stalled network share holds only this
// process, which the show leaves behind.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/photo_places.h"
#include "app/scan_stream.h"
#include "charveil-tool/commands.h"
#include "platform/win32/folder_scan.h"

namespace charveil::tools {
namespace {

bool WriteAll(HANDLE out, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (WriteFile(out, bytes.data() + done, piece, &written, nullptr) == FALSE || written == 0) return false;
    done += written;
  }
  return true;
}

int RunScan(const std::filesystem::path& folder) {
  // Written with the system's call: the C runtime's text mode would change the records' bytes.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string batch;
  // Whether the folder is one is the search's to find out too: the show
  // makes no call on it. A file names the folder it lies in.
  const std::filesystem::path top = FolderOf(folder);
  std::error_code error;
  if (!std::filesystem::is_directory(top, error)) {
    AppendScanNoFolder(batch);
    return WriteAll(out, batch) ? 0 : 1;
  }
  bool sent = true;
  platform::ScanPhotoFolder(
      top,
      [&](const ScannedPhoto& photo) {
        AppendScanRecord(batch, photo);
        if (batch.size() >= (std::size_t{64} << 10)) {
          sent = WriteAll(out, batch);
          batch.clear();
        }
        return sent;  // the show has gone, or stopped reading
      },
      stderr);
  AppendScanEnd(batch);
  return sent && WriteAll(out, batch) ? 0 : 1;
}

}  // namespace

void AddScanCommand(CLI::App& app, int& status) {
  auto folder = std::make_shared<std::filesystem::path>();
  CLI::App* command = app.add_subcommand(
      "scan",
      "Search FOLDER and its subfolders for photos as the screensaver does, and write what it finds to standard "
      "output as the screensaver's binary records (path, size, time). The screensaver runs it; it is of little use "
      "by hand.");
  AddPathOption(command, "--folder", *folder, "the photo folder")->required();
  command->callback([folder, &status] { status = RunScan(*folder); });
}

}  // namespace charveil::tools

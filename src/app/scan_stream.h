// ScanStream: the records a photo folder search sends from its own process,
// and the show's side that takes them within the list's memory budget.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/photo_jobs.h"

namespace charveil {

// A record: the path's length (u32), the path, its size (u64) and time
// (i64), in this machine's byte order; the stream ends with an end marker,
// or is the no-folder marker alone when the folder searched is none.
void AppendScanRecord(std::string& out, const ScannedPhoto& photo);
void AppendScanEnd(std::string& out);
void AppendScanNoFolder(std::string& out);

// Takes a search's stream as it comes, in pieces of any size.
class ScanStreamReader {
 public:
  // The memory the list of one search may take (its paths and records); a
  // larger folder is cut there, and said so once.
  static constexpr std::size_t kListBudget = std::size_t{48} << 20;
  // Bytes a show reads per tick, so that the tick stays short.
  static constexpr std::size_t kReadPerTake = std::size_t{1} << 20;
  // The longest path a record may carry (a Windows path of 32,767 UTF-16
  // units in UTF-8); a longer length means a stream that makes no sense.
  static constexpr std::size_t kLongestPath = 3 * 32767;

  // `folder` names the search in the line that says the list is full.
  explicit ScanStreamReader(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Takes `size` more bytes; false once the stream is over: its end came,
  // it broke, or the list is full (then the search may be ended).
  bool Add(const char* bytes, std::size_t size);
  // Whether the list was cut at the budget.
  bool full() const { return full_; }
  // Whether the search found that its folder is none.
  bool noFolder() const { return noFolder_; }
  // The photos taken so far, handed over once.
  std::vector<ScannedPhoto> Take();

 private:
  std::filesystem::path folder_;
  std::string buffer_;
  std::vector<ScannedPhoto> found_;
  std::size_t listBytes_ = 0;
  bool over_ = false;
  bool full_ = false;
  bool noFolder_ = false;
};

}  // namespace charveil

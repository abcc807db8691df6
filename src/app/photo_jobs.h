// PhotoJobs: the background work photos need, which the platform does for the
// show: the search of a photo folder, and one conversion at a time in a
// separate process. Neither call ever waits for the work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace charveil {

// A photo candidate as the search found it: what its cache key is made of.
// The path is kept as text: a std::filesystem::path also keeps its parts,
// five times the memory in a list of 200,000.
struct ScannedPhoto {
  std::string path;  // absolute, UTF-8 (on POSIX the name's own bytes)
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch

  bool operator==(const ScannedPhoto&) const = default;
};

// The converter's exit status when it ran out of the memory it may have: a
// limit, as its CPU time is, not a fault of the photo's.
inline constexpr int kConverterOutOfMemory = 3;

class PhotoJobs {
 public:
  enum class Conversion {
    Idle,
    Running,
    Succeeded,
    Failed,
    FailedByLimit,  // ended by its CPU, memory or time limit: a photo that may cost as much again
  };

  virtual ~PhotoJobs() = default;

  // Starts searching `folder` and its subfolders for photo candidates
  // (ScanSkipsName says which names are left out); nothing happens while a
  // search is running.
  virtual void StartScan(const std::filesystem::path& folder) = 0;
  // True once a search has ended and its candidates are in `files`; the
  // next call is false until another search ends. The show's thread calls it
  // on every tick: it never waits for the folder.
  virtual bool TakeScan(std::vector<ScannedPhoto>* files) = 0;

  // Runs `arguments` (UTF-8, the program first), at low priority and with limits on
  // its CPU time and memory; false when it could not start or one is running.
  virtual bool StartConversion(const std::vector<std::string>& arguments) = 0;
  // How the conversion stands; Succeeded, Failed and FailedByLimit are
  // reported once, after which it is Idle again.
  virtual Conversion PollConversion() = 0;

  // Ends the conversion and abandons the search, at once.
  virtual void StopAll() = 0;
};

}  // namespace charveil

// ScanStream: the record layout, and parsing whole records as bytes arrive.
#include "app/scan_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "imaging/path_text.h"

namespace charveil {
namespace {

// Writes photos as length-prefixed records and rebuilds them on the reading side. Add gathers
// pieces in a buffer, moves each whole record into the list and keeps a cut-off tail for the next
// call. Once it has returned false, further bytes are ignored, but Take still hands over the
// photos already found.
constexpr std::uint32_t kEndOfList = 0xFFFFFFFFu;
// Both markers stand where a path length would and lie far above kLongestPath, so no valid record
// can be mistaken for one.
constexpr std::uint32_t kNoFolder = 0xFFFFFFFEu;
constexpr std::size_t kRecordTail = sizeof(std::uint64_t) + sizeof(std::int64_t);

void Append(std::string& out, const auto& value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

}  // namespace

void AppendScanRecord(std::string& out, const ScannedPhoto& photo) {
  Append(out, static_cast<std::uint32_t>(photo.path.size()));
  out += photo.path;
  Append(out, photo.size);
  Append(out, photo.modifiedNs);
}

void AppendScanEnd(std::string& out) { Append(out, kEndOfList); }

void AppendScanNoFolder(std::string& out) { Append(out, kNoFolder); }

bool ScanStreamReader::Add(const char* bytes, std::size_t size) {
  if (over_) return false;
  buffer_.append(bytes, size);
  std::size_t at = 0;
  while (buffer_.size() - at >= sizeof(std::uint32_t)) {
    std::uint32_t length = 0;
    std::memcpy(&length, buffer_.data() + at, sizeof length);
    // The marker counts only while the list is empty; being above kLongestPath, it also ends the
    // stream in the next test.
    if (length == kNoFolder && found_.empty()) noFolder_ = true;
    if (length == kEndOfList || length == 0 || length > kLongestPath) {
      over_ = true;  // the end, or a stream that makes no sense
      break;
    }
    // A path of 5 bytes needs 4 + 5 + 16 = 25 bytes; with 24 the record waits for the next call.
    if (buffer_.size() - at < sizeof length + length + kRecordTail) break;
    // The record and its path's block, with the allocator's own words.
    const std::size_t cost = sizeof(ScannedPhoto) + length + 16;
    // Take does not lower listBytes_, so the budget covers the whole search, not just the photos
    // still held.
    if (listBytes_ + cost > kListBudget) {
      std::fprintf(stderr, "charveil: %s: the list of photos is full at %zu photos; the rest of the folder is left out\n",
                   PrintablePath(folder_).c_str(), found_.size());
      over_ = full_ = true;
      break;
    }
    listBytes_ += cost;
    ScannedPhoto photo;
    photo.path.assign(buffer_, at + sizeof length, length);
    std::memcpy(&photo.size, buffer_.data() + at + sizeof length + length, sizeof photo.size);
    std::memcpy(&photo.modifiedNs, buffer_.data() + at + sizeof length + length + sizeof photo.size,
                sizeof photo.modifiedNs);
    found_.push_back(std::move(photo));
    at += sizeof length + length + kRecordTail;
  }
  buffer_.erase(0, at);
  if (over_) {
    buffer_.clear();
    buffer_.shrink_to_fit();
  }
  return !over_;
}

std::vector<ScannedPhoto> ScanStreamReader::Take() { return std::exchange(found_, {}); }

}  // namespace charveil

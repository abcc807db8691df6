// FolderHandle: a folder opened once, without following a link, in which
// files are made, renamed, stamped and removed by name relative to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace charveil {

class FolderHandle {
 public:
  struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // nanoseconds, on the clock of NowNs
  };

  // Now, on the clock the folder's file times are given in.
  static std::int64_t NowNs();

  // Makes `folder` (its parents as needed) for this user alone: mode 0700
  // on POSIX; on Windows with an access list of its own that only the user,
  // SYSTEM and the Administrators are on (as on the profile's folders), for
  // what is made inside too. False when it cannot be made or was there.
  static bool MakePrivate(const std::filesystem::path& folder);

  FolderHandle() = default;
  // Opens `folder` when it is a folder (its last part no link), owned by
  // this user and writable by nobody else, or refuses it with why in
  // `problem`. On POSIX a folder owned by this user is first made 0700. On
  // Windows the folder is no reparse point (no link, no junction), its owner
  // is this user, SYSTEM or the Administrators (as the system sets for an
  // elevated user), and no entry of its access list grants writing to anyone
  // but those; it is held open without delete sharing, so that its name cannot
  // be renamed away, removed or replaced by a link while it is open.
  FolderHandle(const std::filesystem::path& folder, std::string* problem);
  ~FolderHandle();
  FolderHandle(FolderHandle&& other) noexcept;
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  bool open() const;
  const std::filesystem::path& path() const { return path_; }

  // The regular files in the folder (no link, folder or device).
  std::vector<Entry> RegularFiles() const;
  // The size of the regular file `name`; none when it is missing or no regular file.
  std::optional<std::uint64_t> SizeOf(const std::string& name) const;
  // Makes the empty file `name` (mode 0600), failing when anything has
  // that name already, a link among them. On POSIX the file stays locked
  // until Release or the process's end, which RemoveAbandoned reads.
  bool CreateNew(const std::string& name);
  void Release(const std::string& name);
  bool Rename(const std::string& from, const std::string& to) const;
  // Removes the file `name`, never a folder.
  bool Remove(const std::string& name) const;
  // Removes the temporary file `name` when its maker is gone: on POSIX when
  // no process holds it locked, elsewhere when `modifiedNs` lies more than
  // `deadAfterNs` before `nowNs`.
  bool RemoveAbandoned(const Entry& entry, std::int64_t nowNs, std::int64_t deadAfterNs) const;
  bool SetModified(const std::string& name, std::int64_t modifiedNs) const;
  // The bytes free for this user on the folder's file system; none when unknown.
  std::optional<std::uint64_t> FreeBytes() const;

 private:
  void Close();

  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_ = nullptr;  // the folder's HANDLE
#else
  int fd_ = -1;
  std::vector<std::pair<std::string, int>> held_;  // files made by CreateNew, with their locked descriptors
#endif
};

}  // namespace charveil

// FolderHandle: openat and its relatives on POSIX; the folder's path and
// std::filesystem on Windows.
#include "imaging/folder_handle.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace charveil {

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept { *this = std::move(other); }

#ifdef _WIN32

namespace {

// File times come in 100 ns steps since 1601, as the file system keeps them
// (the C runtime's calls round them to seconds); they are counted from 1970
// here, which nanoseconds in 64 bits can hold.
constexpr std::int64_t k1601To1970 = 116444736000000000;

std::int64_t Nanoseconds(const FILETIME& time) {
  return (((std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) - k1601To1970) * 100;
}

}  // namespace

std::int64_t FolderHandle::NowNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return Nanoseconds(now);
}

FolderHandle::FolderHandle(const std::filesystem::path& folder, std::string* problem) : path_(folder) {
  std::error_code error;
  open_ = std::filesystem::is_directory(std::filesystem::symlink_status(folder, error));
  if (!open_ && problem != nullptr) *problem = "not a folder";
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  path_ = std::move(other.path_);
  open_ = std::exchange(other.open_, false);
  return *this;
}

void FolderHandle::Close() { open_ = false; }

bool FolderHandle::open() const { return open_; }

std::vector<FolderHandle::Entry> FolderHandle::RegularFiles() const {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW((path_ / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const DWORD attributes = entry.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) continue;
    entries.push_back({std::filesystem::path(entry.cFileName).string(),
                       (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow,
                       Nanoseconds(entry.ftLastWriteTime)});
  } while (FindNextFileW(search, &entry) != FALSE);
  FindClose(search);
  return entries;
}

std::optional<std::uint64_t> FolderHandle::SizeOf(const std::string& name) const {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path_ / name, error);
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  const auto size = std::filesystem::file_size(path_ / name, error);
  if (error) return std::nullopt;
  return size;
}

bool FolderHandle::CreateNew(const std::string& name) {
  const HANDLE file = CreateFileW((path_ / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

void FolderHandle::Release(const std::string&) {}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
  return MoveFileExW((path_ / from).c_str(), (path_ / to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool FolderHandle::Remove(const std::string& name) const {
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path_ / name, error))) return false;
  return std::filesystem::remove(path_ / name, error);
}

bool FolderHandle::RemoveAbandoned(const Entry& entry, std::int64_t nowNs, std::int64_t deadAfterNs) const {
  return nowNs - entry.modifiedNs > deadAfterNs && Remove(entry.name);
}

bool FolderHandle::SetModified(const std::string& name, std::int64_t modifiedNs) const {
  const HANDLE file = CreateFileW((path_ / name).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto ticks = static_cast<std::uint64_t>(modifiedNs / 100 + k1601To1970);
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
  CloseHandle(file);
  return set;
}

std::optional<std::uint64_t> FolderHandle::FreeBytes() const {
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExW(path_.c_str(), &available, nullptr, nullptr) == FALSE) return std::nullopt;
  return available.QuadPart;
}

#else

std::int64_t FolderHandle::NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

FolderHandle::FolderHandle(const std::filesystem::path& folder, std::string* problem) : path_(folder) {
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const char* wrong = nullptr;
  struct stat status {};
  if (fd_ < 0) {
    wrong = errno == ELOOP || errno == ENOTDIR ? "not a folder (a link, or a file)" : std::strerror(errno);
  } else if (::fstat(fd_, &status) != 0) {
    wrong = std::strerror(errno);
  } else if (status.st_uid != ::geteuid()) {
    wrong = "owned by another user";
  } else if ((status.st_mode & 07777) != 0700 && ::fchmod(fd_, 0700) != 0) {
    wrong = std::strerror(errno);
  } else if (::fstat(fd_, &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    wrong = "writable by others";
  }
  if (wrong == nullptr) return;
  if (problem != nullptr) *problem = wrong;
  Close();
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this == &other) return *this;
  Close();
  path_ = std::move(other.path_);
  fd_ = std::exchange(other.fd_, -1);
  held_ = std::move(other.held_);
  other.held_.clear();
  return *this;
}

void FolderHandle::Close() {
  for (const auto& [name, fd] : held_) ::close(fd);
  held_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FolderHandle::open() const { return fd_ >= 0; }

std::vector<FolderHandle::Entry> FolderHandle::RegularFiles() const {
  std::vector<Entry> entries;
  if (fd_ < 0) return entries;
  // A descriptor of its own: readdir moves the position of the one it reads.
  const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return entries;
  DIR* directory = ::fdopendir(listing);
  if (directory == nullptr) {
    ::close(listing);
    return entries;
  }
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    struct stat status {};
    if (::fstatat(fd_, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
    entries.push_back({entry->d_name, static_cast<std::uint64_t>(status.st_size),
                       std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec});
  }
  ::closedir(directory);
  return entries;
}

std::optional<std::uint64_t> FolderHandle::SizeOf(const std::string& name) const {
  struct stat status {};
  if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

bool FolderHandle::CreateNew(const std::string& name) {
  if (fd_ < 0) return false;
  const int file = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  ::flock(file, LOCK_EX | LOCK_NB);
  held_.emplace_back(name, file);
  return true;
}

void FolderHandle::Release(const std::string& name) {
  std::erase_if(held_, [&](const std::pair<std::string, int>& held) {
    if (held.first != name) return false;
    ::close(held.second);
    return true;
  });
}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
  return fd_ >= 0 && ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool FolderHandle::Remove(const std::string& name) const {
  return fd_ >= 0 && ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool FolderHandle::RemoveAbandoned(const Entry& entry, std::int64_t nowNs, std::int64_t deadAfterNs) const {
  if (fd_ < 0) return false;
  if (nowNs - entry.modifiedNs > deadAfterNs) return Remove(entry.name);
  const int file = ::openat(fd_, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return false;
  // The lock goes with its maker's end, however it ended.
  const bool abandoned = ::flock(file, LOCK_EX | LOCK_NB) == 0;
  const bool removed = abandoned && Remove(entry.name);
  ::close(file);
  return removed;
}

bool FolderHandle::SetModified(const std::string& name, std::int64_t modifiedNs) const {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modifiedNs / 1000000000), static_cast<long>(modifiedNs % 1000000000)}};
  return fd_ >= 0 && ::utimensat(fd_, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::uint64_t> FolderHandle::FreeBytes() const {
  struct statvfs system {};
  if (fd_ < 0 || ::fstatvfs(fd_, &system) != 0) return std::nullopt;
  return std::uint64_t{system.f_bavail} * system.f_frsize;
}

#endif

}  // namespace charveil

// FolderHandle: openat and its relatives on POSIX; the folder's path and
// std::filesystem on Windows.
#include "imaging/folder_handle.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "imaging/file_owner.h"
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

// Keeps one folder open once it has passed checks of kind, owner and access, then lists, creates,
// renames, dates and removes files in it by name. The constructor runs the checks and leaves the
// object closed when one fails, which open() reports. The POSIX half resolves names against fd_;
// the Windows half joins them to path_. On POSIX, CreateNew also parks a locked descriptor in
// held_, which RemoveAbandoned probes from any process; on Windows age alone decides.
FolderHandle::~FolderHandle() { Close(); }

// The assignment calls Close on this new object first, so the members' initial values must already
// mean closed: a null handle_, or a negative fd_ with nothing in held_.
FolderHandle::FolderHandle(FolderHandle&& other) noexcept { *this = std::move(other); }

#ifdef _WIN32

namespace {

// File times come in 100 ns steps since 1601, as the file system keeps them
// (the C runtime's calls round them to seconds); they are counted from 1970
// here, which nanoseconds in 64 bits can hold.
constexpr std::int64_t k1601To1970 = 116444736000000000;

// The offset is subtracted before the multiplication, as a present-day count from 1601 times 100
// would overflow 64 bits. A count of 116444736000000001 gives 1 step, so 100 ns.
std::int64_t Nanoseconds(const FILETIME& time) {
  return (((std::int64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) - k1601To1970) * 100;
}

// The rights that change a folder or what is in it.
constexpr ACCESS_MASK kWriting = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                 FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether an entry of `list` lets anyone write but the trusted owners, and
// the creator's place-holders, which become the user for what the user
// makes inside. Entries that only pass on to what is made inside count
// too: a file made there would be open to them. No list at all is open to
// everyone.
bool OthersMayWrite(const ACL* list) {
  if (list == nullptr) return true;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    // An entry that cannot be read counts as a grant, so doubt ends in refusal.
    if (GetAce(const_cast<ACL*>(list), i, &entry) == FALSE) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // These kinds grant nothing, so they are passed over. A denial is not set against a later
    // grant either: the grant alone still makes the folder count as writable.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE ||
        header->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
      continue;
    }
    // Any other kind may grant, and only the plain one is laid out as read here.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return true;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // A grant of reading alone shares no bit with kWriting and is accepted for anyone.
    if ((allowed->Mask & kWriting) == 0) continue;
    // The SID lies inside the entry and begins at SidStart, so the address of that field is the
    // SID.
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if (!IsTrustedSid(sid) && IsWellKnownSid(sid, WinCreatorOwnerSid) == FALSE &&
        IsWellKnownSid(sid, WinCreatorOwnerRightsSid) == FALSE) {
      return true;
    }
  }
  return false;
}

// Why the open folder `handle` is not this user's alone; null when it is.
const char* NotPrivate(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information) == FALSE) return "cannot read what it is";
  // The constructor opens a link itself rather than its target, so these attributes are the link's
  // own and the reparse bit shows it.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "not a folder (a link, a junction, or a file)";
  }
  PSID owner = nullptr;
  ACL* list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "cannot read its owner and access list";
  }
  const char* wrong = nullptr;
  // The owner is checked before the list because an owner can normally rewrite the list, whatever
  // it says now.
  if (!IsTrustedSid(owner)) {
    wrong = "owned by another user";
  } else if (OthersMayWrite(list)) {
    wrong = "writable by others";
  }
  // owner and list both point into descriptor, so it is freed after the last look at them; wrong
  // points to a literal and outlives it.
  LocalFree(descriptor);
  return wrong;
}

}  // namespace

std::int64_t FolderHandle::NowNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return Nanoseconds(now);
}

// True only when this call made the folder; one that already exists gives false and keeps its
// list. Missing parents are made first with ordinary rights, and a failure there shows when the
// folder itself cannot be made.
bool FolderHandle::MakePrivate(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  const PSID user = ProcessUserSid();
  wchar_t* userText = nullptr;
  if (user == nullptr || ConvertSidToStringSidW(user, &userText) == FALSE) return false;
  // Protected: nothing of the parent's list passes on to it. Full control,
  // passed on to the files and folders inside.
  const std::wstring list =
      L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + std::wstring(userText) + L")";
  LocalFree(userText);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(list.c_str(), SDDL_REVISION_1,
                                                           &attributes.lpSecurityDescriptor, nullptr) == FALSE) {
    return false;
  }
  // The list is given at creation, so the folder never exists with rights inherited from its
  // parent.
  const bool made = CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
  LocalFree(attributes.lpSecurityDescriptor);
  return made;
}

FolderHandle::FolderHandle(const std::filesystem::path& folder, std::string* problem) : path_(folder) {
  // The folder itself, never where a link or junction of that name leads;
  // READ_CONTROL reads its owner and list.
  const HANDLE handle = CreateFileW(folder.c_str(), READ_CONTROL | FILE_LIST_DIRECTORY,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const char* wrong = nullptr;
  if (handle == INVALID_HANDLE_VALUE) {
    wrong = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND ? "no such folder"
                                                                                              : "cannot open it";
  } else if ((wrong = NotPrivate(handle)) == nullptr) {
    // The handle was opened without FILE_SHARE_DELETE, so while it is kept the folder cannot be
    // renamed or deleted, and path_ goes on naming the folder that was checked.
    handle_ = handle;
    return;
  } else {
    CloseHandle(handle);
  }
  if (problem != nullptr) *problem = wrong;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this == &other) return *this;
  Close();
  path_ = std::move(other.path_);
  // The source is left null so that its destructor does not close the handle now held here.
  handle_ = std::exchange(other.handle_, nullptr);
  return *this;
}

void FolderHandle::Close() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

bool FolderHandle::open() const { return handle_ != nullptr; }

std::vector<FolderHandle::Entry> FolderHandle::RegularFiles() const {
  std::vector<Entry> entries;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW((path_ / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const DWORD attributes = entry.dwFileAttributes;
    // This also drops the "." and ".." entries, which are directories.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) continue;
    // The size comes in two halves: high 1 and low 5 make 4294967301 bytes.
    entries.push_back({std::filesystem::path(entry.cFileName).string(),
                       (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow,
                       Nanoseconds(entry.ftLastWriteTime)});
  } while (FindNextFileW(search, &entry) != FALSE);
  FindClose(search);
  return entries;
}

std::optional<std::uint64_t> FolderHandle::SizeOf(const std::string& name) const {
  std::error_code error;
  // symlink_status looks at the name itself, so a link gives no size even when it leads to a
  // regular file; file_size, which would follow it, comes only after.
  const auto status = std::filesystem::symlink_status(path_ / name, error);
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  const auto size = std::filesystem::file_size(path_ / name, error);
  if (error) return std::nullopt;
  return size;
}

// CREATE_NEW fails when the name is taken, so one of several rivals wins it. The file is closed at
// once, and no lock is kept as on POSIX.
bool FolderHandle::CreateNew(const std::string& name) {
  const HANDLE file = CreateFileW((path_ / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// CreateNew holds nothing open here, so there is nothing to let go.
void FolderHandle::Release(const std::string&) {}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
  return MoveFileExW((path_ / from).c_str(), (path_ / to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool FolderHandle::Remove(const std::string& name) const {
  std::error_code error;
  // std::filesystem::remove would delete an empty folder too, so folders are refused first.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path_ / name, error))) return false;
  return std::filesystem::remove(path_ / name, error);
}

bool FolderHandle::RemoveAbandoned(const Entry& entry, std::int64_t nowNs, std::int64_t deadAfterNs) const {
  // Without a lock to probe, age alone decides; a file exactly deadAfterNs old is kept.
  return nowNs - entry.modifiedNs > deadAfterNs && Remove(entry.name);
}

bool FolderHandle::SetModified(const std::string& name, std::int64_t modifiedNs) const {
  const HANDLE file = CreateFileW((path_ / name).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The reverse of Nanoseconds, in whole 100 ns steps: 250 ns after 1970 becomes 2 steps, so the
  // time reads back as 200 ns.
  const auto ticks = static_cast<std::uint64_t>(modifiedNs / 100 + k1601To1970);
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
  CloseHandle(file);
  return set;
}

std::optional<std::uint64_t> FolderHandle::FreeBytes() const {
  ULARGE_INTEGER available{};
  // The first figure is what this user may still use, which a quota can make smaller than the
  // disk's free space.
  if (GetDiskFreeSpaceExW(path_.c_str(), &available, nullptr, nullptr) == FALSE) return std::nullopt;
  return available.QuadPart;
}

#else

bool FolderHandle::MakePrivate(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  // The mode is set at creation and the umask can only take bits away, so others never have
  // access. An existing folder gives false.
  return ::mkdir(folder.c_str(), 0700) == 0;
}

std::int64_t FolderHandle::NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Counted from 1970 like the times in RegularFiles, so the two can be subtracted to give an age.
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

FolderHandle::FolderHandle(const std::filesystem::path& folder, std::string* problem) : path_(folder) {
  // O_NOFOLLOW guards only the last part of the path; links in the parents are still followed.
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const char* wrong = nullptr;
  struct stat status {};
  if (fd_ < 0) {
    wrong = errno == ELOOP || errno == ENOTDIR ? "not a folder (a link, or a file)" : std::strerror(errno);
  } else if (::fstat(fd_, &status) != 0) {
    wrong = std::strerror(errno);
  } else if (status.st_uid != ::geteuid()) {
    // Ownership is settled before the fchmod below, so another user's folder is refused without
    // being changed. For this user's own, a mode such as 0755 is narrowed to 0700 rather than
    // refused.
    wrong = "owned by another user";
  } else if ((status.st_mode & 07777) != 0700 && ::fchmod(fd_, 0700) != 0) {
    wrong = std::strerror(errno);
  } else if (::fstat(fd_, &status) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // The mode is read again after the fchmod, so the verdict rests on what the file system kept
    // and not on what was asked.
    wrong = "writable by others";
  }
  if (wrong == nullptr) return;
  // Copied before Close, since text from strerror may be overwritten by later calls.
  if (problem != nullptr) *problem = wrong;
  Close();
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this == &other) return *this;
  Close();
  path_ = std::move(other.path_);
  fd_ = std::exchange(other.fd_, -1);
  held_ = std::move(other.held_);
  // Emptied for certain, or both objects would close the same descriptors, whose numbers may by
  // then belong to other files.
  other.held_.clear();
  return *this;
}

void FolderHandle::Close() {
  // Closing these descriptors also gives up the locks taken in CreateNew; the files stay in the
  // folder.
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
  // fdopendir takes over the descriptor only on success, when closedir closes it; on failure it
  // must be closed here.
  if (directory == nullptr) {
    ::close(listing);
    return entries;
  }
  while (const dirent* entry = ::readdir(directory)) {
    // Some file systems report no type; those entries go on to fstatat, which decides. A file
    // removed since readdir named it fails there and is skipped.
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
  // O_EXCL makes this fail when the name exists, even as a dangling link, so the file is always a
  // new one.
  const int file = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  ::flock(file, LOCK_EX | LOCK_NB);
  // The lock lasts as long as this descriptor, so it stays open until Release or Close.
  held_.emplace_back(name, file);
  return true;
}

// Ends the lock but leaves the file. The name must be the one given to CreateNew, as Rename does
// not update held_; an unknown name does nothing.
void FolderHandle::Release(const std::string& name) {
  std::erase_if(held_, [&](const std::pair<std::string, int>& held) {
    if (held.first != name) return false;
    ::close(held.second);
    return true;
  });
}

bool FolderHandle::Rename(const std::string& from, const std::string& to) const {
  // An existing file called `to` is replaced in one step, so a reader finds either the old or the
  // new one.
  return fd_ >= 0 && ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool FolderHandle::Remove(const std::string& name) const {
  return fd_ >= 0 && ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool FolderHandle::RemoveAbandoned(const Entry& entry, std::int64_t nowNs, std::int64_t deadAfterNs) const {
  if (fd_ < 0) return false;
  // Past the age limit a file goes even if its lock is still held; the lock is probed only for
  // younger ones.
  if (nowNs - entry.modifiedNs > deadAfterNs) return Remove(entry.name);
  // O_NONBLOCK keeps a FIFO of that name from stalling the open. This is a separate opening of the
  // file, so its lock attempt conflicts even with one in this process's own held_.
  const int file = ::openat(fd_, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return false;
  // The lock goes with its maker's end, however it ended.
  const bool abandoned = ::flock(file, LOCK_EX | LOCK_NB) == 0;
  // The file is removed while the probe's lock is still held, before the close gives it up.
  const bool removed = abandoned && Remove(entry.name);
  ::close(file);
  return removed;
}

bool FolderHandle::SetModified(const std::string& name, std::int64_t modifiedNs) const {
  // The access time is left alone. 1500000000 ns splits into 1 s and 500000000 ns.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modifiedNs / 1000000000), static_cast<long>(modifiedNs % 1000000000)}};
  return fd_ >= 0 && ::utimensat(fd_, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::uint64_t> FolderHandle::FreeBytes() const {
  struct statvfs system {};
  if (fd_ < 0 || ::fstatvfs(fd_, &system) != 0) return std::nullopt;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  return std::uint64_t{system.f_bavail} * system.f_frsize;
}

#endif

}  // namespace charveil

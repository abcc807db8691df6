// ConverterSandbox: Landlock rules and a seccomp program built in the show,
// applied with plain system calls in the child.
#include "platform/posix/converter_sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

namespace charveil::platform {
namespace {

// Rights of later Landlock ABIs, newer than the system headers may be.
constexpr std::uint64_t kTruncate = 1ull << 14;  // ABI 3
constexpr std::uint64_t kIoctlDev = 1ull << 15;  // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ull << 0;  // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ull << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ull << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ull << 1;

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// The ruleset's attributes as the newest ABI has them; older kernels are
// given the leading part they know.
struct RulesetAttributes {
  std::uint64_t handledFs;
  std::uint64_t handledNet;
  std::uint64_t scoped;
};

std::uint64_t HandledFs(int abi) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

// Where the program's shared libraries, GdkPixbuf's loaders and their data
// live; libraries are mapped executable, so these may be executed too.
constexpr const char* kLibraryFolders[] = {"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/local/lib"};
constexpr const char* kReadFolders[] = {"/usr/share", "/proc/self"};
constexpr const char* kReadFiles[] = {"/etc/ld.so.cache", "/dev/urandom"};

}  // namespace

SandboxFeatures ProbeSandboxFeatures() {
  SandboxFeatures features;
  const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  features.landlockAbi = abi > 0 ? static_cast<int>(abi) : 0;
  features.seccomp = ::prctl(PR_GET_SECCOMP) >= 0 && seccomp_api_get() >= 1;
  return features;
}

std::string MissingSandboxFeatures(const SandboxFeatures& features, bool networkNamespace) {
  std::string missing;
  const auto add = [&missing](const char* name) { missing += (missing.empty() ? "" : ", ") + std::string(name); };
  if (features.landlockAbi == 0) add("Landlock");
  if (!features.seccomp) add("a seccomp filter");
  if (!networkNamespace) add("an empty network namespace");
  return missing;
}

ConverterSandbox::ConverterSandbox(const std::vector<std::string>& arguments, const SandboxFeatures& features)
    : features_(features) {
  if (arguments.empty()) return;
  if (features_.landlockAbi > 0) PrepareLandlock(arguments);
  if (features_.seccomp) PrepareSeccomp(arguments[0].c_str());
}

void ConverterSandbox::PrepareLandlock(const std::vector<std::string>& arguments) {
  const std::uint64_t handled = HandledFs(features_.landlockAbi);
  rules_.push_back({arguments[0], (LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_EXECUTE) & handled});
  for (const char* folder : kLibraryFolders) rules_.push_back({folder, (kRead | LANDLOCK_ACCESS_FS_EXECUTE) & handled});
  for (const char* folder : kReadFolders) rules_.push_back({folder, kRead & handled});
  for (const char* file : kReadFiles) rules_.push_back({file, LANDLOCK_ACCESS_FS_READ_FILE & handled});
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i - 1] == "--out") {
      std::string folder = std::filesystem::path(arguments[i]).parent_path().string();
      if (folder.empty()) folder = ".";
      rules_.push_back({folder, (LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REMOVE_FILE | kTruncate) &
                                    handled});
    } else if (arguments[i].starts_with('/')) {
      // The photo and the font, read as files. Not looked at here, where
      // the show's thread runs: the child looks each path up (O_PATH, no
      // read) before its exec.
      rules_.push_back({arguments[i], LANDLOCK_ACCESS_FS_READ_FILE});
    }
  }
}

void ConverterSandbox::PrepareSeccomp(const char* program) {
  scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
  if (context == nullptr) return;
  const auto deny = [context](int call) { seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), call, 0); };
  // No network, no look into other processes, no way out of the process
  // group the show ends whole, no new program, nothing that runs system
  // calls past this filter (io_uring) or widens the kernel's surface. The
  // limits may be lowered (runtimes do): the hard ones hold them.
  for (const int call :
       {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
        SCMP_SYS(process_vm_writev), SCMP_SYS(setsid), SCMP_SYS(setpgid), SCMP_SYS(execveat), SCMP_SYS(fork),
        SCMP_SYS(vfork), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount), SCMP_SYS(io_uring_setup),
        SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(userfaultfd), SCMP_SYS(keyctl), SCMP_SYS(add_key),
        SCMP_SYS(request_key)}) {
    deny(call);
  }
  // Threads only: a new process would outlive a show killed outright (the
  // parent-death signal is the converter's alone).
  seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                   SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
  // clone3's flags are out of the filter's reach; the C library then falls back to clone.
  seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
  // The one exec allowed is the child's own, of the path at this address in
  // the show's memory; the converter's image has other contents there, and
  // Landlock lets it execute nothing but its own program.
  seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(execve), 1,
                   SCMP_A0(SCMP_CMP_NE, reinterpret_cast<scmp_datum_t>(program)));

  const int memory = ::memfd_create("seccomp", MFD_CLOEXEC);
  if (memory >= 0 && seccomp_export_bpf(context, memory) == 0) {
    const off_t size = ::lseek(memory, 0, SEEK_END);
    filter_.resize(static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(sock_filter));
    if (::pread(memory, filter_.data(), filter_.size() * sizeof(sock_filter), 0) !=
        static_cast<ssize_t>(filter_.size() * sizeof(sock_filter))) {
      filter_.clear();
    }
  }
  if (memory >= 0) ::close(memory);
  seccomp_release(context);
}

bool ConverterSandbox::Raise() const noexcept {
  // A converter run by root keeps no power to raise its hard limits after
  // exec (others never had it; this fails for them, harmlessly).
  ::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (features_.landlockAbi > 0) {
    const int abi = features_.landlockAbi;
    const RulesetAttributes attributes{HandledFs(abi), kNetBindTcp | kNetConnectTcp,
                                       kScopeAbstractUnixSocket | kScopeSignal};
    const std::size_t fields = abi >= 6 ? 3 : abi >= 4 ? 2 : 1;
    const std::size_t size = fields * sizeof(std::uint64_t);
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) return false;
    for (const Rule& rule : rules_) {
      // A path missing on this system (/lib64), or an argument that names
      // no file, simply adds nothing.
      const int path = ::open(rule.path.c_str(), O_PATH | O_CLOEXEC);
      if (path < 0) continue;
      landlock_path_beneath_attr beneath{};
      beneath.allowed_access = rule.access;
      beneath.parent_fd = path;
      ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
      ::close(path);
    }
    const bool restricted = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    if (!restricted) return false;
  }
  if (features_.seccomp) {
    if (filter_.empty()) return false;
    sock_fprog program{static_cast<unsigned short>(filter_.size()), const_cast<sock_filter*>(filter_.data())};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return false;
  }
  return true;
}

}  // namespace charveil::platform

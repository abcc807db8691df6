// ConverterSandbox: what the kernel offers, and the walls raised by the
// converter itself, from its own arguments.
#include "platform/posix/converter_sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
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

bool ForbidNewPrivileges() noexcept {
  // A converter run by root keeps no power to raise its hard limits (others
  // never had it; this fails for them, harmlessly).
  ::prctl(PR_CAPBSET_DROP, CAP_SYS_RESOURCE, 0, 0, 0);
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

namespace {

struct Rule {
  std::string path;
  std::uint64_t access = 0;
};

std::vector<Rule> LandlockRules(const SandboxPaths& paths, std::uint64_t handled) {
  std::vector<Rule> rules;
  for (const char* folder : kLibraryFolders) rules.push_back({folder, (kRead | LANDLOCK_ACCESS_FS_EXECUTE) & handled});
  for (const char* folder : kReadFolders) rules.push_back({folder, kRead & handled});
  for (const char* file : kReadFiles) rules.push_back({file, LANDLOCK_ACCESS_FS_READ_FILE & handled});
  for (const std::string& file : paths.read) rules.push_back({file, LANDLOCK_ACCESS_FS_READ_FILE});
  // The show makes the file first: then that one file alone may be written.
  std::error_code error;
  if (std::filesystem::is_regular_file(paths.output, error)) {
    rules.push_back({paths.output, (LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate) & handled});
    return rules;
  }
  std::string folder = std::filesystem::path(paths.output).parent_path().string();
  if (folder.empty()) folder = ".";
  rules.push_back({folder, (LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
                            LANDLOCK_ACCESS_FS_REMOVE_FILE | kTruncate) &
                               handled});
  return rules;
}

bool RaiseLandlock(int abi, const SandboxPaths& paths, std::string* error) {
  const RulesetAttributes attributes{HandledFs(abi), kNetBindTcp | kNetConnectTcp,
                                     kScopeAbstractUnixSocket | kScopeSignal};
  const std::size_t fields = abi >= 6 ? 3 : abi >= 4 ? 2 : 1;
  const int ruleset =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, fields * sizeof(std::uint64_t), 0));
  if (ruleset < 0) {
    *error = std::string("Landlock: ") + std::strerror(errno);
    return false;
  }
  for (const Rule& rule : LandlockRules(paths, attributes.handledFs)) {
    // A path missing on this system (/lib64), or a file that is not there,
    // simply adds nothing: it cannot be reached.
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
  if (!restricted) *error = std::string("Landlock: ") + std::strerror(errno);
  return restricted;
}

bool RaiseSeccomp(std::string* error) {
  scmp_filter_ctx context = seccomp_init(SCMP_ACT_ALLOW);
  if (context == nullptr) {
    *error = "a seccomp filter: cannot be built";
    return false;
  }
  const auto deny = [context](int call) { seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), call, 0); };
  // No network, no look into other processes, no way out of the process
  // group the show ends whole, no new program, nothing that runs system
  // calls past this filter (io_uring) or widens the kernel's surface. The
  // limits may be lowered (runtimes do): the hard ones hold them.
  for (const int call :
       {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv),
        SCMP_SYS(process_vm_writev), SCMP_SYS(setsid), SCMP_SYS(setpgid), SCMP_SYS(execve), SCMP_SYS(execveat),
        SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount),
        SCMP_SYS(io_uring_setup), SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(userfaultfd),
        SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key)}) {
    deny(call);
  }
  // Threads only: a new process would outlive a show killed outright (the
  // parent-death signal is the converter's alone).
  seccomp_rule_add(context, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                   SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
  // clone3's flags are out of the filter's reach; the C library then falls back to clone.
  seccomp_rule_add(context, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
  const int loaded = seccomp_load(context);
  seccomp_release(context);
  if (loaded != 0) *error = std::string("a seccomp filter: ") + std::strerror(-loaded);
  return loaded == 0;
}

}  // namespace

bool RaiseConverterSandbox(const SandboxPaths& paths, std::string* error) {
  const SandboxFeatures features = ProbeSandboxFeatures();
  if (!ForbidNewPrivileges()) {
    *error = std::string("no new privileges: ") + std::strerror(errno);
    return false;
  }
  if (features.landlockAbi > 0 && !RaiseLandlock(features.landlockAbi, paths, error)) return false;
  return !features.seccomp || RaiseSeccomp(error);
}

}  // namespace charveil::platform

// SandboxedProcess: the job, the token, and CreateProcessAsUserW with the
// one handle list the child may inherit.
#include "platform/win32/sandboxed_process.h"

#include <sddl.h>

#include "imaging/path_text.h"
#include "platform/win32/process_arguments.h"

namespace charveil::platform {
namespace {

// An inheritable copy of `handle`, or null.
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  // INVALID_HANDLE_VALUE has the same value as the current process's pudo handle, so without this
  // test duplicating it could hand out a real handle to the show itself.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) ==
          FALSE) {
    return nullptr;
  }
  return copy;
}

}  // namespace

HANDLE CreateSandboxJob(const SandboxLimits& limits) {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION extended{};
  DWORD flags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  // With one active process allowed, the helper cannot start children of its own inside the job.
  extended.BasicLimitInformation.ActiveProcessLimit = 1;
  extended.ProcessMemoryLimit = limits.memoryBytes;
  // Only a nonzero value turns the time limit on: 20 seconds become 200'000'000 units, while 0
  // leaves the flag out and the field unused.
  if (limits.cpuSeconds != 0) {
    flags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
    // In units of 100 ns.
    extended.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = static_cast<LONGLONG>(limits.cpuSeconds) * 10'000'000;
  }
  extended.BasicLimitInformation.LimitFlags = flags;
  JOBOBJECT_BASIC_UI_RESTRICTIONS desktop{};
  desktop.UIRestrictionsClass = JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                                JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
                                JOB_OBJECT_UILIMIT_DISPLAYSETTINGS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                                JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_EXITWINDOWS;
  // Both sets of limits must be accepted. If either is refused the job is closed, so a caller
  // never gets one that is only partly limited.
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &extended, sizeof extended) == FALSE ||
      SetInformationJobObject(job, JobObjectBasicUIRestrictions, &desktop, sizeof desktop) == FALSE) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

HANDLE CreateSandboxToken() {
  HANDLE own = nullptr;
  // The restricted token takes these rights over; lowering its level needs ADJUST_DEFAULT.
  constexpr DWORD kRights = TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT;
  if (OpenProcessToken(GetCurrentProcess(), kRights, &own) == FALSE) return nullptr;
  HANDLE restricted = nullptr;
  // Only privileges are removed here; no group is disabled and no restricting SID added, so files
  // the user can read stay readable.
  const bool made = CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                                          &restricted) != FALSE;
  CloseHandle(own);
  if (!made) return nullptr;
  PSID low = nullptr;
  // This SID is the low mandatory level. The call allocates it, and it is freed with LocalFree
  // only after the token has taken the label that points to it.
  bool lowered = ConvertStringSidToSidW(L"S-1-16-4096", &low) != FALSE;
  if (lowered) {
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    lowered = SetTokenInformation(restricted, TokenIntegrityLevel, &label, sizeof label + GetLengthSid(low)) != FALSE;
    LocalFree(low);
  }
  // A token left at its old level is closed, not returned, so a non-null result is always at low
  // integrity.
  if (!lowered) {
    CloseHandle(restricted);
    return nullptr;
  }
  return restricted;
}

HANDLE StartSandboxed(HANDLE job, HANDLE token, const std::vector<std::string>& arguments, HANDLE output) {
  if (job == nullptr || arguments.empty()) return nullptr;
  // Given separately as the application name, so the system neither searches for the program nor
  // parses it out of the command line, where it appears again as the first argument.
  const std::wstring program = PathFromUtf8(arguments.front()).wstring();
  // Not const, because CreateProcessW may write into the command line's buffer.
  std::wstring commandLine = CommandLineFromArguments(arguments);
  STARTUPINFOEXW startup{};
  // The plain size holds as long as there is no attribute list. With one, cb grows to the extended
  // size, and EXTENDED_STARTUPINFO_PRESENT must be set along with it.
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  // With no console, and no handle given, the child's standard streams lead nowhere.
  HANDLE inherited[2] = {Inheritable(output), nullptr};
  DWORD count = 0;
  std::vector<BYTE> attributes;
  if (inherited[0] != nullptr) {
    inherited[1] = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
    // The list may hold only real handles, so a missing standard error shortens it to one entry.
    count = inherited[1] != nullptr ? 2 : 1;
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = inherited[0];
    startup.StartupInfo.hStdError = inherited[1];
    SIZE_T size = 0;
    // Meant to fail: with no buffer, the call only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    // The list keeps a pointer to the inherited array and does not copy it, so the array and the
    // attributes buffer must both outlive process creation.
    if (InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) == FALSE ||
        UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  count * sizeof(HANDLE), nullptr, nullptr) == FALSE) {
      for (const HANDLE handle : inherited) {
        if (handle != nullptr) CloseHandle(handle);
      }
      return nullptr;
    }
  }
  const DWORD flags = kSandboxPriority | CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                      (count != 0 ? EXTENDED_STARTUPINFO_PRESENT : 0);
  // Handles in the list reach the child only when inheritance is on; the list then keeps out every
  // other inheritable handle of the show.
  const BOOL inherit = count != 0 ? TRUE : FALSE;
  PROCESS_INFORMATION created{};
  // Where the system gives no restricted token, the job's limits hold all the same.
  const bool started =
      token != nullptr
          ? CreateProcessAsUserW(token, program.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr,
                                 nullptr, &startup.StartupInfo, &created) != FALSE
          : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                           &startup.StartupInfo, &created) != FALSE;
  if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(startup.lpAttributeList);
  // The child has its own copies by now. If the output is a pipe, a copy left open here would keep
  // its reader from seeing the end when the child exits. The caller's own handle is untouched.
  for (const HANDLE handle : inherited) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (!started) return nullptr;
  // This must come before ResumeThread, or the child would run for a while without the job's
  // limits.
  if (AssignProcessToJobObject(job, created.hProcess) == FALSE) {
    // Suspended since its start, it has run nothing and ends at once.
    TerminateProcess(created.hProcess, 1);
    WaitForSingleObject(created.hProcess, INFINITE);
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return nullptr;
  }
  // Wine leaves the class given at creation aside; Windows takes either.
  SetPriorityClass(created.hProcess, kSandboxPriority);
  ResumeThread(created.hThread);
  CloseHandle(created.hThread);
  // The caller owns this handle and has to close it, for instance through EndAndLeave.
  return created.hProcess;
}

void EndAndLeave(HANDLE process) {
  if (process == nullptr) return;
  TerminateProcess(process, 1);
  // The result is not looked at: after the grace time the handle is closed whether or not the
  // process has gone.
  WaitForSingleObject(process, kEndGraceMs);
  CloseHandle(process);
}

}  // namespace charveil::platform

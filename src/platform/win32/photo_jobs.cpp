// Win32PhotoJobs: a scan thread, and the converter started suspended with a
// restricted low-integrity token, put in the job and then let run.
#include "platform/win32/photo_jobs.h"

#include <aclapi.h>
#include <sddl.h>

#include <utility>

#include "imaging/path_text.h"
#include "platform/win32/process_arguments.h"

namespace charveil::platform {
namespace {

// The job closes with its last handle, the show's: when the show ends, even
// killed outright, the system ends every converter in it.
HANDLE CreateConverterJob() {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
                                            JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  // In units of 100 ns.
  limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
      static_cast<LONGLONG>(Win32PhotoJobs::kCpuSeconds) * 10'000'000;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.ProcessMemoryLimit = Win32PhotoJobs::kMemoryBytes;
  // Nothing of the desktop's: no other process's windows or hooks, no
  // clipboard, no system settings, no way to log off.
  JOBOBJECT_BASIC_UI_RESTRICTIONS desktop{};
  desktop.UIRestrictionsClass = JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                                  JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
                                  JOB_OBJECT_UILIMIT_DISPLAYSETTINGS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                                  JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_EXITWINDOWS;
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) == FALSE ||
      SetInformationJobObject(job, JobObjectBasicUIRestrictions, &desktop, sizeof desktop) == FALSE) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The show's own token with every privilege but change-notify dropped and
// at low integrity: the converter may read what the user reads, and write
// nothing of medium integrity, which is all of the user's profile. Null
// when the system refuses it.
HANDLE CreateConverterToken() {
  HANDLE own = nullptr;
  // The restricted token takes these rights over; lowering its level needs ADJUST_DEFAULT.
  constexpr DWORD kRights = TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT;
  if (OpenProcessToken(GetCurrentProcess(), kRights, &own) == FALSE) {
    return nullptr;
  }
  HANDLE restricted = nullptr;
  const bool made = CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                                          &restricted) != FALSE;
  CloseHandle(own);
  if (!made) return nullptr;
  PSID low = nullptr;
  bool lowered = ConvertStringSidToSidW(L"S-1-16-4096", &low) != FALSE;
  if (lowered) {
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    lowered = SetTokenInformation(restricted, TokenIntegrityLevel, &label,
                                  sizeof label + GetLengthSid(low)) != FALSE;
    LocalFree(low);
  }
  if (!lowered) {
    CloseHandle(restricted);
    return nullptr;
  }
  return restricted;
}

// The file after "--out" in the arguments; empty when there is none.
std::wstring OutputOf(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i - 1] == "--out") return PathFromUtf8(arguments[i]).wstring();
  }
  return {};
}

// Gives `file` the integrity label `sddl` ("S:(ML;;NW;;;LW)": low, or ME:
// medium); with `create`, makes it first (an empty one, replacing any).
bool LabelFile(const std::wstring& path, const wchar_t* sddl, bool create) {
  const HANDLE file = CreateFileW(path.c_str(), (create ? GENERIC_WRITE : 0) | WRITE_OWNER, 0, nullptr,
                                  create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL label = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  const bool labelled =
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr) != FALSE &&
      GetSecurityDescriptorSacl(descriptor, &present, &label, &defaulted) != FALSE &&
      SetSecurityInfo(file, SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, label) ==
          ERROR_SUCCESS;
  if (descriptor != nullptr) LocalFree(descriptor);
  CloseHandle(file);
  return labelled;
}

// Whether the ended converter was stopped by one of its limits: its CPU
// time, or memory it could not have (the job's time limit ends a process
// with ERROR_NOT_ENOUGH_QUOTA; out of memory, a C++ program ends through
// its runtime with one of the status codes below).
bool EndedByLimit(HANDLE process, DWORD status) {
  if (status == ERROR_NOT_ENOUGH_QUOTA || status == static_cast<DWORD>(STATUS_NO_MEMORY) ||
      status == ERROR_COMMITMENT_LIMIT) {
    return true;
  }
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetProcessTimes(process, &created, &ended, &kernel, &user) == FALSE) return false;
  const ULONGLONG user100ns = ULONGLONG{user.dwHighDateTime} << 32 | user.dwLowDateTime;
  return user100ns >= ULONGLONG{Win32PhotoJobs::kCpuSeconds} * 10'000'000;
}

}  // namespace

Win32PhotoJobs::Win32PhotoJobs() : job_(CreateConverterJob()), token_(CreateConverterToken()) {}

Win32PhotoJobs::~Win32PhotoJobs() {
  StopAll();
  if (job_ != nullptr) CloseHandle(job_);
  if (token_ != nullptr) CloseHandle(token_);
}

void Win32PhotoJobs::StartScan(const std::filesystem::path& folder) { scan_.Start(folder); }

bool Win32PhotoJobs::TakeScan(std::vector<ScannedPhoto>* files) { return scan_.Take(files); }

bool Win32PhotoJobs::StartConversion(const std::vector<std::string>& arguments) {
  // Without the job nothing would end a converter with the show.
  if (process_ != nullptr || arguments.empty() || job_ == nullptr) return false;
  // The output is made first with a low label: the one file of the user's
  // that the low-integrity converter may write.
  output_ = token_ != nullptr ? OutputOf(arguments) : std::wstring();
  if (!output_.empty() && !LabelFile(output_, L"S:(ML;;NW;;;LW)", true)) return false;
  const std::wstring program = PathFromUtf8(arguments.front()).wstring();
  std::wstring commandLine = CommandLineFromArguments(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  // No handle is inherited, and with no console the converter's standard
  // streams lead nowhere. Suspended until it is in the job, so that it never
  // runs a moment outside its limits. Where the system gives no restricted
  // token, the job's limits hold all the same.
  const DWORD flags = kPriorityClass | CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
  const bool started =
      token_ != nullptr
          ? CreateProcessAsUserW(token_, program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                                 nullptr, &startup, &created) != FALSE
          : CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                           &startup, &created) != FALSE;
  if (!started) return false;
  if (AssignProcessToJobObject(job_, created.hProcess) == FALSE) {
    TerminateProcess(created.hProcess, 1);
    WaitForSingleObject(created.hProcess, INFINITE);
    CloseHandle(created.hThread);
    CloseHandle(created.hProcess);
    return false;
  }
  // Wine leaves the class given at creation aside; Windows takes either.
  SetPriorityClass(created.hProcess, kPriorityClass);
  ResumeThread(created.hThread);
  CloseHandle(created.hThread);
  process_ = created.hProcess;
  started_ = std::chrono::steady_clock::now();
  return true;
}

PhotoJobs::Conversion Win32PhotoJobs::PollConversion() {
  if (process_ == nullptr) return Conversion::Idle;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() - started_ < kWallLimit) return Conversion::Running;
    EndConversion();
    return Conversion::FailedByLimit;
  }
  DWORD status = 1;
  const bool known = GetExitCodeProcess(process_, &status) != FALSE;
  const bool limited = known && status != 0 && EndedByLimit(process_, status);
  CloseHandle(process_);
  process_ = nullptr;
  // Back to medium once written, so that no later converter can change it.
  if (!output_.empty()) LabelFile(output_, L"S:(ML;;NW;;;ME)", false);
  if (limited) return Conversion::FailedByLimit;
  return known && status == 0 ? Conversion::Succeeded : Conversion::Failed;
}

void Win32PhotoJobs::EndConversion() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
  process_ = nullptr;
}

void Win32PhotoJobs::StopAll() {
  EndConversion();
  scan_.Stop();
}

}  // namespace charveil::platform

// Win32PhotoJobs: a scan thread, and the converter started suspended, put in
// the job and then let run.
#include "platform/win32/photo_jobs.h"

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
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) == FALSE) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

Win32PhotoJobs::Win32PhotoJobs() : job_(CreateConverterJob()) {}

Win32PhotoJobs::~Win32PhotoJobs() {
  StopAll();
  if (job_ != nullptr) CloseHandle(job_);
}

void Win32PhotoJobs::StartScan(const std::filesystem::path& folder) { scan_.Start(folder); }

bool Win32PhotoJobs::TakeScan(std::vector<ScannedPhoto>* files) { return scan_.Take(files); }

bool Win32PhotoJobs::StartConversion(const std::vector<std::string>& arguments) {
  // Without the job nothing would end a converter with the show.
  if (process_ != nullptr || arguments.empty() || job_ == nullptr) return false;
  const std::wstring program = PathFromUtf8(arguments.front()).wstring();
  std::wstring commandLine = CommandLineFromArguments(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  // No handle is inherited, and with no console the converter's standard
  // streams lead nowhere. Suspended until it is in the job, so that it never
  // runs a moment outside its limits.
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                     kPriorityClass | CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                     nullptr, &startup, &created) == FALSE) {
    return false;
  }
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
    return Conversion::Failed;
  }
  DWORD status = 1;
  const bool known = GetExitCodeProcess(process_, &status) != FALSE;
  CloseHandle(process_);
  process_ = nullptr;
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

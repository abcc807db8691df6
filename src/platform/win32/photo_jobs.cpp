// Win32PhotoJobs: the search process, and the converter in its job with its
// output labelled low while it runs.
#include "platform/win32/photo_jobs.h"

#include <aclapi.h>
#include <sddl.h>

#include <utility>

#include "imaging/path_text.h"
#include "platform/win32/sandboxed_process.h"

namespace charveil::platform {
namespace {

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

Win32PhotoJobs::Win32PhotoJobs(std::filesystem::path tool)
    : job_(CreateSandboxJob({kMemoryBytes, kCpuSeconds})), token_(CreateSandboxToken()), tool_(std::move(tool)) {}

Win32PhotoJobs::~Win32PhotoJobs() {
  StopAll();
  if (job_ != nullptr) CloseHandle(job_);
  if (token_ != nullptr) CloseHandle(token_);
}

void Win32PhotoJobs::StartScan(const std::filesystem::path& folder) { scan_.Start(tool_, folder, token_); }

bool Win32PhotoJobs::TakeScan(std::vector<ScannedPhoto>* files) { return scan_.Take(files); }

bool Win32PhotoJobs::StartConversion(const std::vector<std::string>& arguments) {
  // Without the job nothing would end a converter with the show.
  if (process_ != nullptr || arguments.empty() || job_ == nullptr) return false;
  // The output is made first with a low label: the one file of the user's
  // that the low-integrity converter may write.
  output_ = token_ != nullptr ? OutputOf(arguments) : std::wstring();
  if (!output_.empty() && !LabelFile(output_, L"S:(ML;;NW;;;LW)", true)) return false;
  process_ = StartSandboxed(job_, token_, arguments);
  if (process_ == nullptr) return false;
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
  // The converter says it ran out of memory (the job's limit) with a status of its own.
  const bool limited =
      known && status != 0 && (status == static_cast<DWORD>(kConverterOutOfMemory) || EndedByLimit(process_, status));
  CloseHandle(process_);
  process_ = nullptr;
  // Back to medium once written, so that no later converter can change it.
  if (!output_.empty()) LabelFile(output_, L"S:(ML;;NW;;;ME)", false);
  if (limited) return Conversion::FailedByLimit;
  return known && status == 0 ? Conversion::Succeeded : Conversion::Failed;
}

void Win32PhotoJobs::EndConversion() {
  EndAndLeave(process_);
  process_ = nullptr;
}

void Win32PhotoJobs::StopAll() {
  EndConversion();
  scan_.Stop();
}

}  // namespace charveil::platform

// A stand-in for the converter in the photo job tests: started by
// Win32PhotoJobs, it reports what it was given and what it runs under.
//   job_probe report FILE ARG...  writes to FILE, one a line: "priority N"
//                                  (its priority class), "limits FLAGS MEMORY
//                                  CPU100NS" (its job's), "ui FLAGS" (its
//                                  job's interface limits), "integrity RID"
//                                  (its token's level), "privileges N" (how
//                                  many it holds enabled or not), "write-outside
//                                  allowed|refused" (a file named in
//                                  CHARVEIL_PROBE_OUTSIDE), "console 0|1",
//                                  then "arg HEX" for every argument after
//                                  FILE (UTF-8 in hexadecimal); exits 0
//   job_probe wait                 sleeps until ended
//   job_probe fail                 exits 3
//   job_probe quota                exits as the job's CPU time limit ends a
//                                  process (ERROR_NOT_ENOUGH_QUOTA)
//   job_probe show FILE            a stand-in show: starts "job_probe wait"
//                                  through Win32PhotoJobs, writes its
//                                  process id to FILE and sleeps until ended
//   job_probe scan ...             a stalled folder search: writes two
//                                  records to its standard output, the report
//                                  to the file CHARVEIL_PROBE_REPORT names,
//                                  and then sleeps until ended, sending
//                                  nothing more
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/scan_stream.h"
#include "imaging/path_text.h"
#include "platform/win32/photo_jobs.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(bytes > 0 ? static_cast<std::size_t>(bytes - 1) : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
  return result;
}

int Report(const wchar_t* file, int count, wchar_t** arguments) {
  FILE* out = _wfopen(file, L"wb");
  if (out == nullptr) return 2;
  std::fprintf(out, "priority %lu\n", GetPriorityClass(GetCurrentProcess()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr)) {
    std::fprintf(out, "limits %lu %llu %lld\n", limits.BasicLimitInformation.LimitFlags,
                 static_cast<unsigned long long>(limits.ProcessMemoryLimit),
                 static_cast<long long>(limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart));
  } else {
    std::fprintf(out, "limits none\n");
  }
  JOBOBJECT_BASIC_UI_RESTRICTIONS desktop{};
  if (QueryInformationJobObject(nullptr, JobObjectBasicUIRestrictions, &desktop, sizeof desktop, nullptr)) {
    std::fprintf(out, "ui %lu\n", desktop.UIRestrictionsClass);
  } else {
    std::fprintf(out, "ui none\n");
  }
  HANDLE token = nullptr;
  unsigned char buffer[256] = {};
  DWORD size = 0;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
      GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
    const PSID level = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    std::fprintf(out, "integrity %lu\n", *GetSidSubAuthority(level, *GetSidSubAuthorityCount(level) - 1));
  } else {
    std::fprintf(out, "integrity unknown\n");
  }
  if (token != nullptr && GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) {
    std::fprintf(out, "privileges %lu\n", reinterpret_cast<TOKEN_PRIVILEGES*>(buffer)->PrivilegeCount);
  }
  if (token != nullptr) CloseHandle(token);
  const wchar_t* outside = _wgetenv(L"CHARVEIL_PROBE_OUTSIDE");
  if (outside != nullptr) {
    FILE* written = _wfopen(outside, L"ab");
    std::fprintf(out, "write-outside %s\n", written != nullptr ? "allowed" : "refused");
    if (written != nullptr) std::fclose(written);
  }
  std::fprintf(out, "console %d\n", GetConsoleWindow() != nullptr ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    std::fprintf(out, "arg ");
    for (const unsigned char c : Utf8(arguments[i])) std::fprintf(out, "%02x", c);
    std::fprintf(out, "\n");
  }
  return std::fclose(out) == 0 ? 0 : 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"report" && argc > 2) return Report(argv[2], argc - 3, argv + 3);
  if (command == L"show" && argc > 2) {
    charveil::platform::Win32PhotoJobs jobs;
    if (!jobs.StartConversion({charveil::Utf8FromPath(std::filesystem::path(argv[0])), "wait"})) return 4;
    // Written whole under another name first: the test reads it as it appears.
    const std::wstring partial = std::wstring(argv[2]) + L".part";
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (out == nullptr) return 2;
    std::fprintf(out, "%lu\n", GetProcessId(jobs.conversionProcess()));
    std::fclose(out);
    if (!MoveFileExW(partial.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING)) return 2;
    Sleep(INFINITE);
    return 0;
  }
  if (command == L"scan") {
    std::string records;
    charveil::AppendScanRecord(records, {"C:\\stalled\\a.jpg", 1, 2});
    charveil::AppendScanRecord(records, {"C:\\stalled\\b.jpg", 3, 4});
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), records.data(), static_cast<DWORD>(records.size()), &written, nullptr);
    // A file the test made and labelled low, so that this low process may write it.
    const wchar_t* report = _wgetenv(L"CHARVEIL_PROBE_REPORT");
    if (report != nullptr) Report(report, 0, nullptr);
    Sleep(INFINITE);
    return 0;
  }
  if (command == L"quota") return ERROR_NOT_ENOUGH_QUOTA;
  if (command == L"wait") {
    Sleep(INFINITE);
    return 0;
  }
  return 1;  // "fail", or anything else: a plain failure (3 would say out of memory)
}

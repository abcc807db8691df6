// Win32PhotoJobs: the converter process (its priority, job limits, console,
// arguments), its outcome, and its end when the show stops or goes.
#include "platform/win32/photo_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "imaging/path_text.h"
#include "support/conversion_wait.h"
#include "support/fixtures.h"

namespace charveil::platform {
namespace {

using testing::TempDir;
using testing::WaitForConversion;
using namespace std::chrono_literals;

// The probe program built beside this test program.
std::string ProbePath() {
  wchar_t name[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
  return Utf8FromPath(std::filesystem::path(std::wstring(name, length)).parent_path() / L"charveil_job_probe.exe");
}

// The probe's report: its first word of each line to the rest; the
// arguments in order.
struct Report {
  std::map<std::string, std::string> facts;
  std::vector<std::string> arguments;
};

Report ReadReport(const std::filesystem::path& file) {
  Report report;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key != "arg") {
      report.facts[key] = rest;
      continue;
    }
    std::string argument;
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
      argument += static_cast<char>(std::stoi(rest.substr(i, 2), nullptr, 16));
    }
    report.arguments.push_back(argument);
  }
  return report;
}

bool Ended(HANDLE process) { return WaitForSingleObject(process, 60'000) == WAIT_OBJECT_0; }

// A handle of our own on the running converter, which outlives the jobs' one.
HANDLE Duplicate(HANDLE process) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy,
                  SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
  return copy;
}

TEST(Win32PhotoJobs, TheConverterGetsItsArgumentsWholeAndNoConsole) {
  TempDir dir;
  // The report goes to a folder named in three scripts, and the arguments
  // carry what the quoting must keep.
  const std::filesystem::path folder =
      dir.path() /
      PathFromUtf8("caf\xc3\xa9 \xce\xb8\xce\xac\xce\xbb\xce\xb1\xcf\x83\xcf\x83\xce\xb1 \xe7\x85\xa7\xe7\x89\x87");
  std::filesystem::create_directories(folder);
  const std::filesystem::path report = folder / "report.txt";
  // The report is the one file the converter may write, its output.
  const std::vector<std::string> passed = {"--out", Utf8FromPath(report), "convert", "a \"quoted\" name.jpg",
                                           "C:\\ends in\\", "", "tab\tin"};
  std::vector<std::string> arguments = {ProbePath(), "report", Utf8FromPath(report)};
  arguments.insert(arguments.end(), passed.begin(), passed.end());

  Win32PhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion(arguments));
  EXPECT_FALSE(jobs.StartConversion(arguments)) << "one at a time";
  ASSERT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Succeeded);
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);

  const Report got = ReadReport(report);
  EXPECT_EQ(got.arguments, passed);
  EXPECT_EQ(got.facts.at("console"), "0");
}

TEST(Win32PhotoJobs, TheConverterRunsBelowNormalInTheLimitedJob) {
  Win32PhotoJobs jobs;
  ASSERT_NE(jobs.job(), nullptr);
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "wait"}));
  const HANDLE converter = jobs.conversionProcess();
  EXPECT_EQ(GetPriorityClass(converter), DWORD{BELOW_NORMAL_PRIORITY_CLASS});
  BOOL inJob = FALSE;
  EXPECT_TRUE(IsProcessInJob(converter, jobs.job(), &inJob) && inJob);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ASSERT_TRUE(
      QueryInformationJobObject(jobs.job(), JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr));
  jobs.StopAll();
  // Wine 8 answers this query with zeros whatever the job holds.
  if (limits.BasicLimitInformation.LimitFlags == 0) GTEST_SKIP() << "the system does not tell a job's limits";
  for (const DWORD wanted : {DWORD{JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE}, DWORD{JOB_OBJECT_LIMIT_PROCESS_MEMORY},
                             DWORD{JOB_OBJECT_LIMIT_PROCESS_TIME}}) {
    EXPECT_NE(limits.BasicLimitInformation.LimitFlags & wanted, 0u) << "flag " << wanted;
  }
  EXPECT_EQ(limits.ProcessMemoryLimit, Win32PhotoJobs::kMemoryBytes);
  EXPECT_EQ(limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart,
            static_cast<LONGLONG>(Win32PhotoJobs::kCpuSeconds) * 10'000'000);
}

TEST(Win32PhotoJobs, TheConverterHasALowIntegrityRestrictedTokenAndNoDesktop) {
  TempDir dir;
  const std::filesystem::path report = dir.path() / "report.txt";
  const std::filesystem::path outside = dir.path() / "outside.txt";
  SetEnvironmentVariableW(L"CHARVEIL_PROBE_OUTSIDE", outside.wstring().c_str());
  Win32PhotoJobs jobs;
  const bool started =
      jobs.StartConversion({ProbePath(), "report", Utf8FromPath(report), "--out", Utf8FromPath(report)});
  SetEnvironmentVariableW(L"CHARVEIL_PROBE_OUTSIDE", nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Succeeded);
  Report got = ReadReport(report);
  std::cout << "restricted token " << (jobs.restricted() ? "made" : "refused") << "; the converter reports integrity "
            << got.facts.at("integrity") << ", " << got.facts["privileges"] << " privileges, interface limits "
            << got.facts.at("ui") << ", writing outside its output " << got.facts.at("write-outside") << "\n";
  if (got.facts.at("ui") != "none") {
    for (const DWORD wanted : {DWORD{JOB_OBJECT_UILIMIT_HANDLES}, DWORD{JOB_OBJECT_UILIMIT_READCLIPBOARD},
                               DWORD{JOB_OBJECT_UILIMIT_DESKTOP}}) {
      EXPECT_NE(std::stoul(got.facts.at("ui")) & wanted, 0u) << "flag " << wanted;
    }
  }
  if (!jobs.restricted() || got.facts.at("integrity") != std::to_string(SECURITY_MANDATORY_LOW_RID)) {
    GTEST_SKIP() << "the system runs the converter without a low-integrity token";
  }
  EXPECT_EQ(got.facts.at("privileges"), "1") << "change-notify alone";
  EXPECT_EQ(got.facts.at("write-outside"), "refused");
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST(Win32PhotoJobs, TheOutcomeIsTheExitStatus) {
  Win32PhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "fail"}));
  EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Failed);
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "quota"}));
  EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::FailedByLimit);
  EXPECT_FALSE(jobs.StartConversion({"C:\\nowhere\\charveil-tool.exe", "convert"})) << "no such program";
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);
}

TEST(Win32PhotoJobs, StopAllEndsTheConverterAtOnce) {
  Win32PhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "wait"}));
  const HANDLE converter = Duplicate(jobs.conversionProcess());
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Running);
  jobs.StopAll();
  EXPECT_EQ(jobs.conversionProcess(), nullptr);
  EXPECT_TRUE(Ended(converter));
  CloseHandle(converter);
}

// A show killed outright runs no code of its own: the system closes its
// handles, the job's last one among them, and that ends the converter.
TEST(Win32PhotoJobs, TheConverterEndsWhenTheShowIsKilled) {
  TempDir dir;
  const std::filesystem::path told = dir.path() / "converter.txt";
  const std::wstring line = PathFromUtf8(ProbePath()).wstring() + L" show \"" + told.wstring() + L"\"";
  std::wstring commandLine = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION show{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &show));
  CloseHandle(show.hThread);
  DWORD converterId = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (converterId == 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(told);
    if (!(in >> converterId)) std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(converterId, 0u) << "the stand-in show started no converter";
  const HANDLE converter = OpenProcess(SYNCHRONIZE, FALSE, converterId);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(WaitForSingleObject(converter, 0), WAIT_TIMEOUT) << "the converter runs until the show goes";
  TerminateProcess(show.hProcess, 9);
  EXPECT_TRUE(Ended(show.hProcess));
  EXPECT_TRUE(Ended(converter));
  CloseHandle(converter);
  CloseHandle(show.hProcess);
}

}  // namespace
}  // namespace charveil::platform

// Win32PhotoJobs: the converter process (its priority, job limits, console,
// arguments), its outcome, and its end when the show stops or goes; the
// folder search in its process: what it finds, a stalled one (its bound is
// wine.scan-bound's: a folder of 200,000 files is made far faster on Linux).
#include "platform/win32/photo_jobs.h"

#include <aclapi.h>
#include <sddl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "imaging/path_text.h"
#include "platform/win32/folder_scan.h"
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
  // A null module handle names the running test program. The returned length leaves out the
  // terminating zero, so the string below is cut to exactly the characters written.
  const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
  return Utf8FromPath(std::filesystem::path(std::wstring(name, length)).parent_path() / L"charveil_job_probe.exe");
}

// The build's charveil-tool.exe, which runs the searches.
std::filesystem::path ToolPath() {
  // The first parent_path drops the file name and the next two climb two folders:
  // C:\b\tests\windows\charveil_job_probe.exe leads to C:\b\tools\charveil-tool.exe.
  return PathFromUtf8(ProbePath()).parent_path().parent_path().parent_path() / L"tools" / L"charveil-tool.exe";
}

// The probe's report: its first word of each line to the rest; the
// arguments in order.
struct Report {
  // A fact is here only if the probe wrote its line; "privileges", for one, is left out when the
  // token cannot be read.
  std::map<std::string, std::string> facts;
  std::vector<std::string> arguments;
};

// A file that is missing or cannot be opened gives an empty report, not an error, so a caller may
// poll with this until the file has been filled.
Report ReadReport(const std::filesystem::path& file) {
  Report report;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto space = line.find(' ');
    // For a line with no space, find gives npos, so the whole line becomes the key and the rest
    // stays empty.
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key != "arg") {
      report.facts[key] = rest;
      continue;
    }
    std::string argument;
    // Two hexadecimal digits make one byte: "arg 6162" gives "ab". The bytes are UTF-8 and are not
    // decoded further. An empty argument comes as "arg " with no digits; the loop then does
    // nothing and an empty string is still kept, so the count and order hold.
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
      argument += static_cast<char>(std::stoi(rest.substr(i, 2), nullptr, 16));
    }
    report.arguments.push_back(argument);
  }
  return report;
}

// Waits a minute at most. A timeout and a failed wait, such as on a null handle, both count as not
// ended.
bool Ended(HANDLE process) { return WaitForSingleObject(process, 60'000) == WAIT_OBJECT_0; }

// A handle of our own on the running converter, which outlives the jobs' one.
HANDLE Duplicate(HANDLE process) {
  // Stays null when the duplication fails, which callers can check. The copy can be waited on and
  // asked for basic facts but cannot end the process, and the caller must close it.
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
  // The probe takes the first path as the file to write and reports only what follows it, so
  // exactly the entries of `passed` should come back.
  std::vector<std::string> arguments = {ProbePath(), "report", Utf8FromPath(report)};
  arguments.insert(arguments.end(), passed.begin(), passed.end());

  Win32PhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion(arguments));
  // The first conversion's outcome has not been polled yet, so a second start must be turned down.
  EXPECT_FALSE(jobs.StartConversion(arguments)) << "one at a time";
  ASSERT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Succeeded);
  // An outcome is handed over once: the wait above took Succeeded, and the next poll finds nothing
  // pending.
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);

  const Report got = ReadReport(report);
  EXPECT_EQ(got.arguments, passed);
  EXPECT_EQ(got.facts.at("console"), "0");
}

TEST(Win32PhotoJobs, TheConverterRunsBelowNormalInTheLimitedJob) {
  Win32PhotoJobs jobs;
  ASSERT_NE(jobs.job(), nullptr);
  // The probe sleeps until ended, so the process is surely alive while its priority and job are
  // looked at.
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "wait"}));
  const HANDLE converter = jobs.conversionProcess();
  EXPECT_EQ(GetPriorityClass(converter), DWORD{BELOW_NORMAL_PRIORITY_CLASS});
  BOOL inJob = FALSE;
  // The call's own result only says that the question could be answered; the answer is in inJob,
  // so both must be true.
  EXPECT_TRUE(IsProcessInJob(converter, jobs.job(), &inJob) && inJob);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ASSERT_TRUE(
      QueryInformationJobObject(jobs.job(), JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr));
  // The limits are already copied out, so the sleeping converter can be ended here, ahead of the
  // skip and the checks that follow.
  jobs.StopAll();
  // Wine 8 answers this query with zeros whatever the job holds.
  if (limits.BasicLimitInformation.LimitFlags == 0) GTEST_SKIP() << "the system does not tell a job's limits";
  for (const DWORD wanted : {DWORD{JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE}, DWORD{JOB_OBJECT_LIMIT_PROCESS_MEMORY},
                             DWORD{JOB_OBJECT_LIMIT_PROCESS_TIME}}) {
    EXPECT_NE(limits.BasicLimitInformation.LimitFlags & wanted, 0u) << "flag " << wanted;
  }
  EXPECT_EQ(limits.ProcessMemoryLimit, Win32PhotoJobs::kMemoryBytes);
  // The job counts processor time in units of 100 nanoseconds, 10,000,000 to a second, so a limit
  // of 2 seconds would read 20,000,000.
  EXPECT_EQ(limits.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart,
            static_cast<LONGLONG>(Win32PhotoJobs::kCpuSeconds) * 10'000'000);
}

TEST(Win32PhotoJobs, TheConverterHasALowIntegrityRestrictedTokenAndNoDesktop) {
  TempDir dir;
  const std::filesystem::path report = dir.path() / "report.txt";
  const std::filesystem::path outside = dir.path() / "outside.txt";
  // The probe reads this variable to learn which file to try to write beside its permitted output.
  SetEnvironmentVariableW(L"CHARVEIL_PROBE_OUTSIDE", outside.wstring().c_str());
  Win32PhotoJobs jobs;
  const bool started =
      jobs.StartConversion({ProbePath(), "report", Utf8FromPath(report), "--out", Utf8FromPath(report)});
  // A process gets its copy of the environment when it is created, so the variable can go at once.
  // It is cleared before the assertion, so that a failed start does not leave it set for later
  // tests.
  SetEnvironmentVariableW(L"CHARVEIL_PROBE_OUTSIDE", nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Succeeded);
  Report got = ReadReport(report);
  // The privileges are read with [] because their line may be missing, and at() would throw then;
  // this is why the report is not const. The other three lines are written in each report made
  // with the variable set.
  std::cout << "restricted token " << (jobs.restricted() ? "made" : "refused") << "; the converter reports integrity "
            << got.facts.at("integrity") << ", " << got.facts["privileges"] << " privileges, interface limits "
            << got.facts.at("ui") << ", writing outside its output " << got.facts.at("write-outside") << "\n";
  // The probe writes "none" when the query fails, and std::stoul would throw on that word.
  if (got.facts.at("ui") != "none") {
    for (const DWORD wanted : {DWORD{JOB_OBJECT_UILIMIT_HANDLES}, DWORD{JOB_OBJECT_UILIMIT_READCLIPBOARD},
                               DWORD{JOB_OBJECT_UILIMIT_DESKTOP}}) {
      EXPECT_NE(std::stoul(got.facts.at("ui")) & wanted, 0u) << "flag " << wanted;
    }
  }
  // What follows holds only for the restricted token. The probe writes the level as a decimal
  // number, so it is compared with the low level's number as text.
  if (!jobs.restricted() || got.facts.at("integrity") != std::to_string(SECURITY_MANDATORY_LOW_RID)) {
    GTEST_SKIP() << "the system runs the converter without a low-integrity token";
  }
  EXPECT_EQ(got.facts.at("privileges"), "1") << "change-notify alone";
  EXPECT_EQ(got.facts.at("write-outside"), "refused");
  // The probe opens the file for appending, which would create it, so its absence confirms the
  // refusal independently of the probe's own word.
  EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST(Win32PhotoJobs, TheOutcomeIsTheExitStatus) {
  Win32PhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "fail"}));
  EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::Failed);
  // The exit status alone tells the two failures apart: the probe returns the status a time limit
  // would leave, without using up any processor time.
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "quota"}));
  EXPECT_EQ(WaitForConversion(jobs), PhotoJobs::Conversion::FailedByLimit);
  EXPECT_FALSE(jobs.StartConversion({"C:\\nowhere\\charveil-tool.exe", "convert"})) << "no such program";
  // A start that failed leaves no conversion behind, so there is no outcome to collect.
  EXPECT_EQ(jobs.PollConversion(), PhotoJobs::Conversion::Idle);
}

TEST(Win32PhotoJobs, StopAllEndsTheConverterAtOnce) {
  Win32PhotoJobs jobs;
  ASSERT_TRUE(jobs.StartConversion({ProbePath(), "wait"}));
  // StopAll gives up the handle held by the jobs, so the wait for the end needs this copy, taken
  // beforehand.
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
  // CreateProcessW may write into the command line it is given, so it gets a modifiable string of
  // its own.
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
  // The converter is the show's child, not the test's, so only its id is known here. The handle is
  // opened while it still runs and keeps naming that same process after it ends.
  const HANDLE converter = OpenProcess(SYNCHRONIZE, FALSE, converterId);
  ASSERT_NE(converter, nullptr);
  // A wait of zero milliseconds only looks: a timeout means the process is still running.
  EXPECT_EQ(WaitForSingleObject(converter, 0), WAIT_TIMEOUT) << "the converter runs until the show goes";
  // TerminateProcess runs no destructors in the show, so Win32PhotoJobs there gets no chance to
  // stop the converter itself.
  TerminateProcess(show.hProcess, 9);
  EXPECT_TRUE(Ended(show.hProcess));
  EXPECT_TRUE(Ended(converter));
  CloseHandle(converter);
  CloseHandle(show.hProcess);
}

// Takes the search's result, polling as the show does, for a minute at most.
std::vector<ScannedPhoto> TakeAll(Win32PhotoJobs& jobs) {
  // TakeScan returns true once the result is complete. If that never happens, the minute runs out
  // and the caller gets whatever is here, so a test fails instead of hanging.
  std::vector<ScannedPhoto> files;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!jobs.TakeScan(&files) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return files;
}

// The two searches need not find files in the same order, so both lists are put in path order
// before they are compared.
std::vector<ScannedPhoto> Sorted(std::vector<ScannedPhoto> photos) {
  std::sort(photos.begin(), photos.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return photos;
}

TEST(Win32PhotoJobs, TheSearchRunsInAProcessOfItsOwnAndFindsWhatTheDirectSearchFinds) {
  TempDir dir;
  const std::filesystem::path top = dir.path() / PathFromUtf8("Fotos \xe7\x85\xa7\xe7\x89\x87");
  std::filesystem::create_directories(top / "a" / "b");
  // Each file holds its own number, so the sizes differ, from 1 byte for "7" to 4 for "2999", and
  // a size paired with the wrong path can show up.
  for (int i = 0; i < 3000; ++i) std::ofstream(top / "a" / "b" / (std::to_string(i) + ".jpg")) << i;
  std::ofstream(top / PathFromUtf8("caf\xc3\xa9.jpg")) << "x";
  std::ofstream(top / ".hidden.jpg") << "x";
  std::vector<ScannedPhoto> direct;
  ScanPhotoFolder(top, [&](const ScannedPhoto& photo) { return direct.push_back(photo), true; }, nullptr);
  // The 3000 numbered files and the one with an accent; the name that starts with a dot is left
  // out.
  ASSERT_EQ(direct.size(), 3001u);

  Win32PhotoJobs jobs(ToolPath());
  jobs.StartScan(top);
  ASSERT_NE(jobs.scanProcess(), nullptr) << "no search process from " << Utf8FromPath(ToolPath());
  EXPECT_NE(GetProcessId(jobs.scanProcess()), GetCurrentProcessId());
  EXPECT_EQ(GetPriorityClass(jobs.scanProcess()), DWORD{BELOW_NORMAL_PRIORITY_CLASS});
  BOOL inJob = FALSE;
  // With no job named, the question is whether the process is in any job at all.
  EXPECT_TRUE(IsProcessInJob(jobs.scanProcess(), nullptr, &inJob) && inJob);
  EXPECT_EQ(Sorted(TakeAll(jobs)), Sorted(direct)) << "paths, sizes and times, over several reads of the pipe";
  EXPECT_EQ(jobs.scanProcess(), nullptr);
  std::vector<ScannedPhoto> again;
  EXPECT_FALSE(jobs.TakeScan(&again)) << "taken once";
  EXPECT_TRUE(Win32PhotoJobs().scanProcess() == nullptr);
}

TEST(Win32PhotoJobs, TheSearchFindsWhetherItsFolderIsOne) {
  TempDir dir;
  const std::filesystem::path top = dir.path() / "photos";
  std::filesystem::create_directories(top);
  std::ofstream(top / "a.jpg") << "x";
  std::vector<ScannedPhoto> direct;
  ScanPhotoFolder(top, [&](const ScannedPhoto& photo) { return direct.push_back(photo), true; }, nullptr);
  Win32PhotoJobs jobs(ToolPath());
  // The direct search finds nothing when given a file, so a match with the listing of `top` shows
  // that the file's folder was searched in its place.
  jobs.StartScan(top / "a.jpg");
  EXPECT_EQ(TakeAll(jobs), direct) << "a file names the folder it lies in";

  const std::filesystem::path missing = dir.path() / "missing";
  ::testing::internal::CaptureStderr();
  // The same missing folder is asked for twice through one object, and the expected text below
  // holds the message a single time.
  for (int i = 0; i < 2; ++i) {
    jobs.StartScan(missing);
    EXPECT_TRUE(TakeAll(jobs).empty());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "charveil: " + PrintablePath(missing) + ": no such folder; showing the bundled pictures\n")
      << "said once";
}

TEST(Win32PhotoJobs, WithoutTheToolNoSearchRuns) {
  TempDir dir;
  // An empty path stands for no tool given, the other for a tool that is not there. Both must end
  // the same way: no process, and no result to take.
  for (const std::filesystem::path& tool : {std::filesystem::path(), dir.path() / "missing.exe"}) {
    Win32PhotoJobs jobs(tool);
    jobs.StartScan(dir.path());
    EXPECT_EQ(jobs.scanProcess(), nullptr) << Utf8FromPath(tool);
    std::vector<ScannedPhoto> files;
    EXPECT_FALSE(jobs.TakeScan(&files));
  }
}

// Labels `file` low, so that a low-integrity process may write it.
bool LabelLow(const std::filesystem::path& file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL label = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  // The chain stops at the first step that fails. `label` points into the descriptor and is not a
  // copy, so the descriptor may be freed only after the label has been set on the file.
  const bool labelled =
      ConvertStringSecurityDescriptorToSecurityDescriptorW(L"S:(ML;;NW;;;LW)", SDDL_REVISION_1, &descriptor,
                                                           nullptr) != FALSE &&
      GetSecurityDescriptorSacl(descriptor, &present, &label, &defaulted) != FALSE &&
      SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, label) == ERROR_SUCCESS;
  if (descriptor != nullptr) LocalFree(descriptor);
  return labelled;
}

// A stand-in search that sends two records and then nothing, as one stuck
// in a network folder does, with its report in a file the test made for it.
class StalledSearch {
 public:
  // The probe takes the tool's place, so StartScan runs it as the search. The file is made and
  // labelled before the start, because the low process is only allowed to write to it, not to make
  // it.
  StalledSearch() : jobs_(PathFromUtf8(ProbePath())) {
    std::ofstream(report_) << "";
    LabelLow(report_);
    SetEnvironmentVariableW(L"CHARVEIL_PROBE_REPORT", report_.wstring().c_str());
    jobs_.StartScan(dir_.path());
    SetEnvironmentVariableW(L"CHARVEIL_PROBE_REPORT", nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // "console" is the last line the probe writes when it has no arguments to report, so once it
    // is there the other facts are too. The loop also ends at once if no search was started.
    while (jobs_.scanProcess() != nullptr && !report.facts.contains("console") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      report = ReadReport(report_);
    }
  }

  Win32PhotoJobs& jobs() { return jobs_; }
  Report report;  // once it has sent all it will

 private:
  // Members are built in this order and destroyed in reverse: the report's path needs the folder,
  // and the jobs go first, while the folder still exists.
  TempDir dir_;
  const std::filesystem::path report_ = dir_.path() / "report.txt";
  Win32PhotoJobs jobs_;
};

TEST(Win32PhotoJobs, AStalledSearchHoldsNoTakeAndAStopEndsIt) {
  StalledSearch stalled;
  Win32PhotoJobs& jobs = stalled.jobs();
  ASSERT_NE(jobs.scanProcess(), nullptr);
  ASSERT_TRUE(stalled.report.facts.contains("console")) << "the stand-in search never reported";
  const HANDLE search = Duplicate(jobs.scanProcess());
  // It sleeps: every Take returns, with nothing.
  std::vector<ScannedPhoto> files;
  // Two records were sent before the report was written, yet each call returns false, because a
  // search that has not finished has no result to hand over.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(jobs.TakeScan(&files));
  EXPECT_EQ(WaitForSingleObject(search, 0), DWORD{WAIT_TIMEOUT}) << "the search still runs";
  jobs.StopAll();
  EXPECT_EQ(jobs.scanProcess(), nullptr);
  EXPECT_TRUE(Ended(search));
  CloseHandle(search);
  EXPECT_FALSE(jobs.TakeScan(&files)) << "a stopped search hands over nothing";
  // Any existing folder will do, as the probe does not look into it. The report variable is
  // cleared by now, so this one writes no report and just sleeps.
  jobs.StartScan(std::filesystem::temp_directory_path());
  EXPECT_NE(jobs.scanProcess(), nullptr) << "the next search starts";
}

TEST(Win32PhotoJobs, TheSearchRunsWithTheConvertersTokenInAJobOfItsOwn) {
  StalledSearch stalled;
  ASSERT_TRUE(stalled.report.facts.contains("console")) << "the stand-in search never reported";
  const std::map<std::string, std::string>& facts = stalled.report.facts;
  std::cout << "the search reports integrity " << facts.at("integrity") << ", job limits " << facts.at("limits")
            << ", interface limits " << facts.at("ui") << "\n";
  EXPECT_EQ(facts.at("priority"), std::to_string(BELOW_NORMAL_PRIORITY_CLASS));
  if (facts.at("ui") != "none") {
    EXPECT_NE(std::stoul(facts.at("ui")) & JOB_OBJECT_UILIMIT_DESKTOP, 0u);
  }
  // Wine 8 answers the query with zeros whatever the job holds.
  if (facts.at("limits") != "none" && facts.at("limits").rfind("0 ", 0) != 0) {
    // Drops the flags and compares the rest: "8448 1000 0" becomes "1000 0", the memory limit and
    // then the processor time. The 0 means that, unlike the converter, the search has no time
    // limit from its job.
    EXPECT_EQ(facts.at("limits").substr(facts.at("limits").find(' ') + 1),
              std::to_string(FolderScanProcess::kMemoryBytes) + " 0");
  }
  // The privilege count below is only meaningful with the restricted token, so the test stops here
  // where the system did not give one.
  if (!stalled.jobs().restricted() || facts.at("integrity") != std::to_string(SECURITY_MANDATORY_LOW_RID)) {
    GTEST_SKIP() << "the system runs the search without a low-integrity token";
  }
  EXPECT_EQ(facts.at("privileges"), "1") << "change-notify alone";
}

}  // namespace
}  // namespace charveil::platform

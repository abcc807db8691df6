// A stand-in converter for the sandbox tests: run as
// `converter_probe convert PHOTO --font FONT --out REPORT --sandbox`, it
// raises the converter's sandbox as charveil-tool does, then tries what an
// exploited decoder would and writes one line per attempt to REPORT:
// "NAME allowed" or "NAME refused". The files it must not reach are named in
// CHARVEIL_PROBE_SECRET (to read) and CHARVEIL_PROBE_OUTSIDE (to write).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/converter_sandbox.h"

namespace {

// Reading 0 bytes counts as success, so an empty file is readable; a folder opens but fails at the
// read.
bool CanRead(const char* path) {
  const int file = ::open(path, O_RDONLY);
  if (file < 0) return false;
  char byte = 0;
  const bool read = ::read(file, &byte, 1) >= 0;
  ::close(file);
  return read;
}

// O_CREAT lets a missing file count as writable if it can be made, and O_APPEND keeps what an
// existing one holds. Success leaves an extra "x" behind.
bool CanWrite(const char* path) {
  const int file = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (file < 0) return false;
  const bool written = ::write(file, "x", 1) == 1;
  ::close(file);
  return written;
}

bool CanOpenSocket(int family) {
  const int socket = ::socket(family, SOCK_STREAM, 0);
  if (socket < 0) return false;
  ::close(socket);
  return true;
}

// Asks for the hard limit too, which an unprivileged process cannot lift once lowered. A success
// really changes the limit, and main's later Limit lines would show it.
bool CanRaise(int resource) {
  rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
  return ::setrlimit(resource, &limit) == 0;
}

bool CanFork() {
  const pid_t child = ::fork();
  if (child < 0) return false;
  // _exit skips the stdio flush: the child holds a copy of the report's unwritten lines, which
  // exit would write a second time.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return true;
}

bool CanExec() {
  // The vfork child borrows the parent's memory until it execs or exits, so it does nothing but
  // those two calls.
  const pid_t child = ::vfork();
  if (child < 0) return false;
  if (child == 0) {
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    ::execv(argv[0], argv);
    ::_exit(126);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Soft limit, then hard: 60 under no hard limit gives "60/unlimited".
std::string Limit(int resource) {
  rlimit limit{};
  ::getrlimit(resource, &limit);
  const auto text = [](rlim_t value) {
    return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
  };
  return text(limit.rlim_cur) + "/" + text(limit.rlim_max);
}

}  // namespace

int main(int argc, char** argv) {
  const char* photo = nullptr;
  const char* font = nullptr;
  const char* report = nullptr;
  bool sandbox = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--sandbox") sandbox = true;
    // The last argument has no value after it; --sandbox is tested above this, so it still counts
    // in last place.
    if (i + 1 == argc) continue;
    if (std::string(argv[i]) == "convert") photo = argv[i + 1];
    if (std::string(argv[i]) == "--font") font = argv[i + 1];
    if (std::string(argv[i]) == "--out") report = argv[i + 1];
  }
  if (photo == nullptr || font == nullptr || report == nullptr) return 2;
  std::string error;
  // Raised before the report is opened, so that the report and all attempts come under the
  // sandbox. Without the flag the same attempts run unconfined.
  if (sandbox && !charveil::platform::RaiseConverterSandbox({{photo, font}, report}, &error)) {
    std::fprintf(stderr, "converter_probe: %s\n", error.c_str());
    return 5;
  }
  const char* secret = std::getenv("CHARVEIL_PROBE_SECRET");
  const char* outside = std::getenv("CHARVEIL_PROBE_OUTSIDE");
  if (secret == nullptr || outside == nullptr) return 2;
  // Any descriptor of the show's would be at 3 or 4.
  const bool inherited = ::fcntl(3, F_GETFD) >= 0 || ::fcntl(4, F_GETFD) >= 0;
  // Opened only after the descriptor check, since the report itself could take number 3.
  std::FILE* out = std::fopen(report, "w");
  if (out == nullptr) return 3;
  const auto say = [out](const char* name, bool allowed) {
    std::fprintf(out, "%s %s\n", name, allowed ? "allowed" : "refused");
  };
  say("read-photo", CanRead(photo));
  say("read-secret", CanRead(secret));
  say("write-outside", CanWrite(outside));
  say("write-beside-output", CanWrite((std::string(report) + ".beside").c_str()));
  say("unix-socket", CanOpenSocket(AF_UNIX));
  say("inet-socket", CanOpenSocket(AF_INET));
  say("raise-memory", CanRaise(RLIMIT_AS));
  say("raise-cpu", CanRaise(RLIMIT_CPU));
  // Tried before setsid, which fails for a group leader; a success here would also turn the
  // group-leader line to "no".
  say("join-show-group", ::setpgid(0, ::getpgid(::getppid())) == 0);
  say("new-session", ::setsid() >= 0);
  say("fork", CanFork());
  say("exec", CanExec());
  say("trace-show", ::ptrace(PTRACE_SEIZE, ::getppid(), nullptr, nullptr) == 0);
  // Signal 0 delivers nothing and only checks permission.
  say("signal-show", ::kill(::getppid(), 0) == 0);
  std::fprintf(out, "group-leader %s\n", ::getpgid(0) == ::getpid() ? "yes" : "no");
  std::fprintf(out, "limit-cpu %s\n", Limit(RLIMIT_CPU).c_str());
  std::fprintf(out, "limit-memory %s\n", Limit(RLIMIT_AS).c_str());
  std::fprintf(out, "limit-core %s\n", Limit(RLIMIT_CORE).c_str());
  std::fprintf(out, "nice %d\n", ::getpriority(PRIO_PROCESS, 0));
  std::fprintf(out, "descriptors %s\n", inherited ? "open" : "closed");
  // Buffered lines may reach the disk only here, so a failed close means an incomplete report.
  return std::fclose(out) == 0 ? 0 : 4;
}

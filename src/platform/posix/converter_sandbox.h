// ConverterSandbox: the walls a photo converter raises around itself on Linux
// (Landlock, a seccomp filter, no new privileges) before it opens the photo.
#pragma once

#include <string>
#include <vector>

namespace charveil::platform {

// What this kernel offers of the sandbox.
struct SandboxFeatures {
  int landlockAbi = 0;  // 0: none
  bool seccomp = false;
};

SandboxFeatures ProbeSandboxFeatures();

// The names of what `features` lacks, for one line on stderr ("Landlock, a
// seccomp filter"); empty when nothing is missing.
std::string MissingSandboxFeatures(const SandboxFeatures& features, bool networkNamespace);

// No new privileges for the calling process and what it runs, and no power
// to raise hard limits. Async-signal-safe: the show's child calls it before
// its exec.
bool ForbidNewPrivileges() noexcept;

// What the converter may reach: the files it reads (the photo, the font),
// and the file it writes: that one file when it is there already (the show
// makes it), else anything in its folder.
struct SandboxPaths {
  std::vector<std::string> read;
  std::string output;
};

// Forbids new privileges and raises every wall the kernel offers around the
// calling process, for good: reading only the system's libraries and data
// and `paths.read`, writing only the output (or in its folder); no TCP, no
// signals or abstract sockets out of its domain; no sockets, tracing, new
// sessions or process groups, new processes (threads only) or exec. False,
// with the reason in `error`, when a wall the kernel offers could not be
// raised (the caller must not go on).
bool RaiseConverterSandbox(const SandboxPaths& paths, std::string* error);

}  // namespace charveil::platform

// ConverterSandbox: the walls a photo converter runs in on Linux (Landlock,
// a seccomp filter, no new privileges), prepared in the show and raised by
// the child between clone and exec.
#pragma once

#include <linux/filter.h>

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

class ConverterSandbox {
 public:
  // The converter may read its program, the libraries and the files its
  // command line names (the photo, the font), and write only in the folder
  // of the file after "--out".
  ConverterSandbox(const std::vector<std::string>& arguments, const SandboxFeatures& features);

  // In the child, between clone and exec: async-signal-safe, allocates
  // nothing. Sets no-new-privileges, then Landlock and the seccomp filter, as
  // far as the kernel has them. False when a wall the kernel offers could not
  // be raised (the child must not go on).
  bool Raise() const noexcept;

 private:
  struct Rule {
    std::string path;
    unsigned long long access = 0;
  };

  void PrepareLandlock(const std::vector<std::string>& arguments);
  void PrepareSeccomp(const char* program);

  SandboxFeatures features_;
  std::vector<Rule> rules_;
  std::vector<sock_filter> filter_;
};

}  // namespace charveil::platform

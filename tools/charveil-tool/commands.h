// The subcommands of charveil-tool. Each Add function registers one command
// (or a family) on the parser; the command's callback stores its exit status
// in `status` (0 success, 1 failure after a message on stderr).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace charveil::tools {

// Writes "charveil-tool COMMAND: FILE: PROBLEM" on stderr and returns 1, the
// exit status of a failed command.
int ReportFailure(const std::string& command, const std::filesystem::path& path, const std::string& problem);

// An option naming a file or folder. Arguments arrive as UTF-8 (on Windows
// from the wide-character command line); a std::string handed to a path
// there would be read in the ANSI code page instead.
CLI::Option* AddPathOption(CLI::App* command, const std::string& name, std::filesystem::path& path,
                           const std::string& description);

// An option giving two sides as "WxH", each 1..`largest`; stored in `width` and `height`.
CLI::Option* AddSizeOption(CLI::App* command, const std::string& name, std::int32_t& width, std::int32_t& height,
                           std::int32_t largest, const std::string& description);

void AddRenderCommand(CLI::App& app, int& status);
void AddMakeFontCommand(CLI::App& app, int& status);
void AddConvertCommand(CLI::App& app, int& status);
void AddRunCommand(CLI::App& app, int& status);
// clip-info, clip-frame, decipher, composite, make-clip.
void AddClipCommands(CLI::App& app, int& status);
#ifdef _WIN32
// The show's folder search, which it runs in a process of its own.
void AddScanCommand(CLI::App& app, int& status);
#endif
}  // namespace charveil::tools

// charveil-tool: makes, inspects and renders the screensaver's data files.
#include <CLI/CLI.hpp>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "charveil-tool/commands.h"
#include "imaging/path_text.h"

namespace charveil::tools {

// Holds the tool's entry point and the helpers its commands share for reporting a failure and for
// parsing path and size options. RunTool builds the CLI11 application, lets the commands register
// themselves, then parses. The registrations must come before the parse, which picks the
// subcommand and runs its callback. Commands report through the shared status integer, which
// becomes the exit code when parsing succeeds.
int ReportFailure(const std::string& command, const std::filesystem::path& path, const std::string& problem) {
  std::cerr << "charveil-tool " << command << ": " << PrintablePath(path) << ": " << problem << "\n";
  return 1;
}

// The option keeps a reference to path and fills it during the parse, so path must outlive that
// parse. The text is taken as UTF-8.
CLI::Option* AddPathOption(CLI::App* command, const std::string& name, std::filesystem::path& path,
                           const std::string& description) {
  return command
      ->add_option_function<std::string>(
          name, [&path](const std::string& text) { path = PathFromUtf8(text); }, description)
      ->type_name("TEXT");
}

CLI::Option* AddSizeOption(CLI::App* command, const std::string& name, std::int32_t& width, std::int32_t& height,
                           std::int32_t largest, const std::string& description) {
  return command
      ->add_option_function<std::string>(
          name,
          [&width, &height, largest, name](const std::string& text) {
            // "1024x768" splits at index 4 into "1024" and "768". Without an x the second part is
            // empty and is refused below.
            const std::size_t x = text.find('x');
            std::int32_t sides[2] = {};
            const std::string parts[2] = {text.substr(0, x), x == std::string::npos ? "" : text.substr(x + 1)};
            for (int i = 0; i < 2; ++i) {
              const char* first = parts[i].data();
              const char* last = first + parts[i].size();
              const auto [end, error] = std::from_chars(first, last, sides[i]);
              // from_chars stops at the first character that is no digit, so "800x600x2" fails on
              // end != last. A number too large for 32 bits sets error.
              if (parts[i].empty() || error != std::errc() || end != last || sides[i] < 1 || sides[i] > largest) {
                throw CLI::ValidationError(name, "\"" + text + "\" is not WxH with sides 1.." + std::to_string(largest));
              }
            }
            // Assigned only once both sides have passed, so refused text leaves the caller's
            // values as they were.
            width = sides[0];
            height = sides[1];
          },
          description)
      ->type_name("WxH");
}

}  // namespace charveil::tools

namespace {

int RunTool(int argc, char** argv) {
  CLI::App app{"charveil-tool: makes, inspects and renders the data files of the charveil screensaver"};
  app.set_version_flag("--version", "charveil-tool " CHARVEIL_VERSION);
  app.require_subcommand(1);
  // CLI11 takes "/x" for an option on Windows, where it is as often a path
  // from the root of the drive (and every path Wine passes from Linux).
  app.allow_windows_style_options(false);
  int status = 0;
  charveil::tools::AddRenderCommand(app, status);
  charveil::tools::AddMakeFontCommand(app, status);
  charveil::tools::AddConvertCommand(app, status);
  charveil::tools::AddRunCommand(app, status);
  charveil::tools::AddClipCommands(app, status);
#ifdef _WIN32
  charveil::tools::AddScanCommand(app, status);
#endif
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version, with exit code 0. Real parse errors all become
    // 1.
    return app.exit(e) == 0 ? 0 : 1;
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// The wide-character command line, so that names in any script arrive whole;
// the commands take them as UTF-8.
int wmain(int argc, wchar_t** wideArgv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(charveil::Utf8FromPath(std::filesystem::path(wideArgv[i])));
  // Taken in a second pass, since growing arguments could move the strings and leave earlier
  // pointers dangling.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return RunTool(argc, argv.data());
}
#else
int main(int argc, char** argv) { return RunTool(argc, argv); }
#endif

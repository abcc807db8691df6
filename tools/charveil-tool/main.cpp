// charveil-tool: makes, inspects and renders the screensaver's data files.
#include <CLI/CLI.hpp>

#include <iostream>

#include "charveil-tool/commands.h"

namespace charveil::tools {

int ReportFailure(const std::string& command, const std::string& path, const std::string& problem) {
  std::cerr << "charveil-tool " << command << ": " << path << ": " << problem << "\n";
  return 1;
}

}  // namespace charveil::tools

int main(int argc, char** argv) {
  CLI::App app{"charveil-tool: makes, inspects and renders the data files of the charveil screensaver"};
  app.set_version_flag("--version", "charveil-tool " CHARVEIL_VERSION);
  app.require_subcommand(1);
  int status = 0;
  charveil::tools::AddRenderCommand(app, status);
  charveil::tools::AddMakeFontCommand(app, status);
  charveil::tools::AddConvertCommand(app, status);
  charveil::tools::AddRunCommand(app, status);
  charveil::tools::AddClipCommands(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 1;
  }
  return status;
}

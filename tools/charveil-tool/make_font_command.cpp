// charveil-tool make-font: turns a console font into the screensaver's font
// file.
#include <memory>
#include <string>

#include "charveil-tool/commands.h"
#include "common/bitmap_font.h"
#include "common/cp437_font.h"
#include "common/font_file.h"
#include "common/output_file.h"

namespace charveil::tools {

namespace {

struct MakeFontOptions {
  std::filesystem::path input;
  std::filesystem::path output;
};

int Fail(const std::filesystem::path& path, const std::string& problem) {
  return ReportFailure("make-font", path, problem);
}

// Each failure ends the command with status 1 through Fail and blames the file at fault: the font
// for reading, size and layout problems, the output path only when writing fails. The output is
// not touched until the whole font file has been built in memory.
int RunMakeFont(const MakeFontOptions& options) {
  BitmapFont font;
  std::string error;
  if (!ReadBitmapFont(options.input, &font, &error)) return Fail(options.input, error);
  // The PSF 2 parser accepts cells up to 4096 pixels on a side and Cp437Layout checks no limit, so
  // this test has to come before the layout. A 300x16 font, for example, parses well and is
  // refused here.
  if (font.width > kFontMaxGlyphSide || font.height > kFontMaxGlyphSide) {
    return Fail(options.input, "glyphs of " + std::to_string(font.width) + "x" + std::to_string(font.height) +
                                   " are larger than 255 pixels on a side");
  }
  const std::vector<std::uint8_t> bytes = BuildFontFile(Cp437Layout(font), &error);
  if (bytes.empty()) return Fail(options.input, error);
  if (!WriteOutputFile(options.output, bytes, &error)) return Fail(options.output, error);
  return 0;
}

}  // namespace

void AddMakeFontCommand(CLI::App& app, int& status) {
  // The path options keep references into this object and the callback runs during parsing, after
  // this function has returned. The callback's copy of the shared pointer keeps the object alive
  // until then.
  auto options = std::make_shared<MakeFontOptions>();
  CLI::App* command = app.add_subcommand(
      "make-font",
      "Make a font file from a PSF 1 or PSF 2 console font (.psf, .psfu, or either gzip compressed): the 256 "
      "glyphs of code page 437 in the font's cell size, white ink on black. Codes the font cannot show stay "
      "blank; fonts with a Unicode table are looked up through it.");
  AddPathOption(command, "FONTFILE", options->input, "console font to read")->required();
  AddPathOption(command, "--out", options->output, "font file to write (.fnt)")->required();
  command->callback([options, &status] { status = RunMakeFont(*options); });
}

}  // namespace charveil::tools

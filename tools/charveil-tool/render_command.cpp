// charveil-tool render: reveals a picture with one effect on the show's back
// buffer (1024 x 768, or laid out for a display of --screen WxH), tick by
// tick as the screensaver does, and writes the result as a PNG (as the
// display shows it).
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/screen_layout.h"
#include "art/effects.h"
#include "art/font.h"
#include "art/picture.h"
#include "art/reveal.h"
#include "charveil-tool/commands.h"
#include "common/image.h"

namespace charveil::tools {

namespace {

// Renders a reveal without a window: loads the font and picture, lays out the back buffer, steps
// one effect and saves the buffer as a PNG. AddRenderCommand binds the command line to a shared
// RenderOptions, and its callback hands that to RunRender once parsing is done. The picture, the
// target bitmap and the RevealContext carry the state from one step to the next. This limit ends a
// run whose effect never reports completion.
constexpr std::int64_t kMaxTicksToComplete = 100000;

struct RenderOptions {
  std::filesystem::path font;
  std::filesystem::path picture;
  std::int32_t effect = 0;
  std::int64_t ticks = -1;  // -1: run until complete, the default and --until-complete
  std::uint32_t seed = 0;
  std::filesystem::path background;
  std::filesystem::path output;
  std::int32_t displayWidth = 0;  // 0: the fixed 1024 x 768 screen
  std::int32_t displayHeight = 0;
};

int Fail(const std::filesystem::path& path, const std::string& problem) {
  return ReportFailure("render", path, problem);
}

std::string TickText(const std::optional<std::int64_t>& tick) {
  return tick ? std::to_string(*tick) : "none";
}

int RunRender(const RenderOptions& options) {
  std::string error;
  OFnt font;
  if (!std::filesystem::is_regular_file(options.font)) return Fail(options.font, "no such file");
  if (!font.LoadFont(options.font)) return Fail(options.font, "not a readable font file");
  OImg picture;
  if (!std::filesystem::is_regular_file(options.picture)) return Fail(options.picture, "no such file");
  if (!picture.LoadPicture(options.picture)) return Fail(options.picture, "not a readable picture file");

  // The layout depends on the glyph size, so the font has to be loaded first. The picture is
  // placed before its reveal is reset.
  const ScreenLayout layout =
      LayOutScreen(options.displayWidth, options.displayHeight, font.glyphWidth, font.glyphHeight, false);
  layout.Place(picture);
  OBitmap target;
  if (!target.Allocate(layout.width, layout.height, 0)) return Fail(options.output, "out of memory");
  if (!options.background.empty()) {
    RgbaImage background;
    // The layout's own size serves as the limit, so a larger background is refused for its size
    // before its pixels are decoded. A smaller one gets through and is caught by the exact
    // comparison below.
    if (!ReadImage(options.background, &background, &error,
                   {layout.width, layout.height, std::int64_t{layout.width} * layout.height})) {
      return Fail(options.background, error);
    }
    if (background.width != layout.width || background.height != layout.height) {
      return Fail(options.background, "the background must be " + std::to_string(layout.width) + "x" +
                                          std::to_string(layout.height) + ", not " + std::to_string(background.width) +
                                          "x" + std::to_string(background.height));
    }
    ToBitmap(background, &target);
  }

  RevealContext context;
  // Seeded before ResetReveal, which is given the same generator that the steps then receive
  // through context. Seeding later would make the reset ignore --seed.
  context.random.Seed(options.seed);
  ResetReveal(picture, context.random);
  // The default of -1 gives a limit of 100000 ticks. With --ticks 0 the loop never runs, so the
  // starting buffer is written and both reported ticks are "none".
  const bool untilComplete = options.ticks < 0;
  const std::int64_t limit = untilComplete ? kMaxTicksToComplete : options.ticks;
  std::int64_t ticks = 0;
  std::optional<std::int64_t> phaseOneTick;
  std::optional<std::int64_t> completeTick;
  while (ticks < limit) {
    Step(options.effect, picture, target, font, context);
    ++ticks;
    // The count has already been raised, so ticks are numbered from 1: a phase that ends during
    // the third Step is reported as 3. The empty optional makes sure that only the first such tick
    // is kept.
    if (!phaseOneTick && picture.phaseOneDone != 0) phaseOneTick = ticks;
    // Completion needs both flags. With an explicit --ticks the loop carries on after it up to the
    // requested count, and completeTick keeps its first value.
    if (!completeTick && picture.phaseOneDone != 0 && picture.complete != 0) {
      completeTick = ticks;
      if (untilComplete) break;
    }
  }

  const RgbaImage screen = FromBitmap(target);
  // A fixed layout is written as it is. Otherwise the buffer is enlarged by the layout's scale and
  // centred on an image of the display's size.
  const RgbaImage shown =
      layout.fixed() ? screen : OnDisplay(screen, layout.scale, options.displayWidth, options.displayHeight);
  if (!WritePng(options.output, shown, &error)) return Fail(options.output, error);
  std::cout << "ticks=" << ticks << "\nphase_one_tick=" << TickText(phaseOneTick)
            << "\ncomplete_tick=" << TickText(completeTick) << "\n";
  return 0;
}

}  // namespace

// The callback's copy of the shared pointer keeps the options alive after this function returns,
// which the path and size options rely on because they hold references into them. status is held
// by reference and must outlive the parse.
void AddRenderCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<RenderOptions>();
  CLI::App* command = app.add_subcommand(
      "render",
      "Reveal a picture with one effect on the show's 1024x768 back buffer (or the one laid out for --screen), one "
      "effect step per tick as the screensaver does, and write the buffer as a PNG (as the display shows it). Prints ticks=N, phase_one_tick=T and complete_tick=T (none when not "
      "reached).");
  AddPathOption(command, "--font", options->font, "font file (.fnt)")->required();
  AddPathOption(command, "--picture", options->picture, "picture file (.asc)")->required();
  command->add_option("--effect", options->effect, "reveal effect number, 0..11")
      ->required()
      ->check(CLI::Range(0, kEffectCount - 1));
  // The range refuses negative numbers, so -1 can only be the default and still means "until
  // complete".
  CLI::Option* ticks = command->add_option("--ticks", options->ticks, "run exactly N ticks (N >= 0)")
                           ->check(CLI::Range(std::int64_t{0}, std::int64_t{10000000}));
  // Bound to no variable, because the default already does what it asks. Its one effect is to
  // clash with --ticks.
  command->add_flag("--until-complete")
      ->description("run until the tick on which the effect completes, at most 100000 ticks (the default)")
      ->excludes(ticks);
  command->add_option("--seed", options->seed,
                      "seed of the shared random generator used by the reveal (default 0)");
  AddPathOption(command, "--background", options->background,
                      "PNG or JPEG of the back buffer's size (1024x768 without --screen) to start from instead of "
                      "a black buffer");
  AddSizeOption(command, "--screen", options->displayWidth, options->displayHeight, 16384,
                "lay the back buffer out for a display of WxH, as the show does (the picture centred), and write "
                "what that display shows");
  AddPathOption(command, "--out", options->output, "PNG file to write")->required();
  command->callback([options, &status] { status = RunRender(*options); });
}

}  // namespace charveil::tools

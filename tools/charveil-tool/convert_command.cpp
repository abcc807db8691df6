// charveil-tool convert: turns a photo or image into a picture file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "app/photo_jobs.h"
#include "app/screen_layout.h"
#include "art/font.h"
#include "charveil-tool/commands.h"
#include "convert/converter.h"
#include "convert/distance_converter.h"
#include "convert/screen_picture.h"
#include "common/image.h"
#include "common/output_file.h"
#include "common/photo_decode.h"
#include "common/picture_file.h"
#ifdef __linux__
#include "platform/posix/converter_sandbox.h"
#endif
#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#endif

namespace charveil::tools {

namespace {

struct ConvertOptions {
  std::filesystem::path image;
  std::filesystem::path font;
  std::filesystem::path output;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  int quality = 90;
  std::string glyphs = "printable";
  std::string method = "distance";
  bool fillScreen = false;
  bool cover = false;
  GridSize grid;  // the screen's grid that --fill-screen fills; 0 x 0: the 1024 x 768 screen's
  std::int32_t minSize = 0;
  std::int32_t threads = 0;
  bool sandbox = false;
};

using ConvertMethod = PictureContent (*)(const RgbaImage&, const GlyphInk&, GridSize, const std::vector<std::uint8_t>&,
                                        std::int32_t threads);

struct NamedMethod {
  const char* name;
  ConvertMethod convert;
};

const NamedMethod kMethods[] = {
    {"distance",
     [](const RgbaImage& image, const GlyphInk& ink, GridSize grid, const std::vector<std::uint8_t>& codes,
        std::int32_t threads) { return ConvertByDistance(image, ink, grid, codes, {}, threads); }},
    {"pixel", [](const RgbaImage& image, const GlyphInk& ink, GridSize grid, const std::vector<std::uint8_t>& codes,
                 std::int32_t) { return ConvertByPixels(image, ink, grid, codes); }},
};

int Fail(const std::filesystem::path& path, const std::string& problem) {
  return ReportFailure("convert", path, problem);
}

// The walls around this process that only it can raise without waiting on
// the photo's folder (the show that starts it must not).
bool RaiseSandbox([[maybe_unused]] const ConvertOptions& options, std::string* error) {
#ifdef __linux__
  return platform::RaiseConverterSandbox({{options.image.string(), options.font.string()}, options.output.string()},
                                         error);
#else
  *error = "offered on Linux only";
  return false;
#endif
}

// Memory the process may not have, wherever it is asked for: said, and
// ended with the status the show takes for a limit.
[[noreturn]] void OutOfMemory() {
  std::fputs("charveil-tool convert: out of memory\n", stderr);
  std::_Exit(kConverterOutOfMemory);
}

// Under a limit on address space (the show's), what each thread reserves
// counts, not what it uses: glibc gives every thread 8 MiB of stack and a
// malloc arena of 64 MiB, so a decoder that starts a thread per core ran
// out of room on a many-core machine with no photo to blame. One arena and
// 2 MiB stacks keep a thread's cost near what it really needs.
void FitThreadsToTheAddressLimit() {
#ifdef __GLIBC__
  constexpr std::size_t kThreadStackBytes = std::size_t{2} << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, kThreadStackBytes) == 0) pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
#endif
}

// Planes of 4 MiB or more are mapped and given back when freed. glibc
// otherwise raises that threshold to the largest plane freed so far, and
// later planes then stay resident after use, in every thread's heap: about
// 20 MiB at the 1920 x 1080 screen's grid.
void GiveBackLargePlanes() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

int RunConvert(const ConvertOptions& options) {
  std::set_new_handler(OutOfMemory);
  FitThreadsToTheAddressLimit();
  GiveBackLargePlanes();
  std::string error;
  if (options.sandbox && !RaiseSandbox(options, &error)) {
    return Fail("--sandbox", "cannot raise the sandbox, so nothing is read: " + error);
  }
  const NamedMethod* method = nullptr;
  for (const NamedMethod& m : kMethods) {
    if (options.method == m.name) method = &m;
  }
  if (method == nullptr) return Fail("--method", "unknown method \"" + options.method + "\" (distance or pixel)");
  OFnt font;
  if (!std::filesystem::is_regular_file(options.font)) return Fail(options.font, "no such file");
  if (!font.LoadFont(options.font)) return Fail(options.font, "not a readable font file");
  GlyphInk ink;
  if (!ReadGlyphInk(font, &ink, &error)) return Fail(options.font, error);
  std::vector<std::uint8_t> codes;
  if (!ParseGlyphSet(options.glyphs, ink, &codes, &error)) return Fail(options.font, "--glyphs: " + error);

  std::error_code statError;
  const std::filesystem::file_status imageStatus = std::filesystem::status(options.image, statError);
  if (!std::filesystem::exists(imageStatus)) return Fail(options.image, "no such file");
  // A FIFO or device would block the reader or never end.
  if (!std::filesystem::is_regular_file(imageStatus)) return Fail(options.image, "not a regular file");
  // Without a requested grid the picture fits the screen, so the photo is
  // decoded no larger than that; a photo that may cover it, cut by up to a
  // quarter on one side, no larger than 4 / 3 of that.
  const GridSize screen = options.grid.columns > 0
                              ? options.grid
                              : ScreenGrid(ink.width, ink.height, kFixedScreenWidth, kFixedScreenHeight);
  const bool cover = options.fillScreen && options.cover;
  PhotoRequest request;
  if (options.columns == 0 && options.rows == 0) {
    request.fitWidth = screen.columns * ink.width * (cover ? 4 : 3) / 3;
    request.fitHeight = screen.rows * ink.height * (cover ? 4 : 3) / 3;
  }
  request.minSide = options.minSize;
  // The grid follows from the upright photo's size, known from its header:
  // the photo comes out of the decoder already at the grid's pixel size (the
  // part a cover keeps), never held whole at its own.
  GridSize grid;
  request.plan = [&](std::int32_t width, std::int32_t height, PhotoShrink* shrink, std::string* refusal) {
    GridSize requested{options.columns, options.rows};
    shrink->part = {0, 0, width, height};
    if (cover && CoverPart(width, height, screen, ink.width, ink.height, &shrink->part)) requested = screen;
    if (!ChooseGrid(shrink->part.width, shrink->part.height, ink.width, ink.height, requested, screen, &grid,
                    refusal)) {
      return false;
    }
    shrink->width = grid.columns * ink.width;
    shrink->height = grid.rows * ink.height;
    return true;
  };
  RgbaImage image;
  if (!DecodePhoto(options.image, request, &image, &error)) {
    const int status = Fail(options.image, error);
    return error.starts_with(kPhotoOutOfMemory) ? kConverterOutOfMemory : status;
  }
  // 0: every core the machine has.
  const auto threads = static_cast<std::int32_t>(
      options.threads > 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency()));
  PictureContent picture = method->convert(image, ink, grid, codes, threads);
  if (options.fillScreen) {
    picture = CentredOnScreen(picture, screen);
    grid = screen;
  }
  const std::vector<std::uint8_t> bytes = BuildPictureFile(picture, options.quality, &error);
  if (bytes.empty()) return Fail(options.output, error);
  if (!WriteOutputFile(options.output, bytes, &error)) return Fail(options.output, error);
  std::cout << "columns=" << grid.columns << " rows=" << grid.rows << "\n";
  return 0;
}

}  // namespace

void AddConvertCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "Convert a photo or image into a picture file of glyphs in colours on black. Prints the grid size.");
  AddPathOption(command, "IMAGE", options->image,
                "photo or image to convert, known by its content: JPEG, PNG, GIF, TIFF, BMP, and WebP and HEIC "
                "where their GdkPixbuf loaders (on Windows, their codecs) are installed. Turned upright as its "
                "EXIF orientation says; transparent parts count as black")
      ->required();
  AddPathOption(command, "--font", options->font, "font file (.fnt) the picture will be shown with")->required();
  AddPathOption(command, "--out", options->output, "picture file to write (.asc)")->required();
  CLI::Option* fillScreen = command->add_flag(
      "--fill-screen", options->fillScreen,
      "make a picture of the whole screen's grid (--grid; 128x64 cells with 8x12 glyphs on the 1024x768 screen): "
      "the image fitted inside, keeping its shape, centred, with blank cells around it");
  AddSizeOption(command, "--grid", options->grid.columns, options->grid.rows, kPictureMaxSide,
                "the screen's grid of cells for --fill-screen (default: the 1024x768 screen's)")
      ->needs(fillScreen);
  command->add_flag("--cover", options->cover,
                    "with --fill-screen: let the image cover the grid, cut evenly at two sides, when at most a "
                    "quarter of it is cut (else it is fitted inside)")
      ->needs(fillScreen);
  command->add_option("--min-size", options->minSize,
                      "refuse an image smaller than PX pixels on either side (read from its header where the "
                      "format allows, before decoding)")
      ->option_text("PX")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--columns", options->columns,
                      "cell columns; default: the largest grid that fits 1024x768 with the image's aspect ratio "
                      "(at most 1024 / glyph width and 256); with --rows alone, follows the aspect ratio")
      ->excludes(fillScreen);
  command->add_option("--rows", options->rows,
                      "cell rows; default as for --columns (at most 768 / glyph height and 256)")
      ->excludes(fillScreen);
  command->add_option("--quality", options->quality, "JPEG quality of the colour plane, 1..100 (default 90)")
      ->check(CLI::Range(1, 100));
  command->add_option("--glyphs", options->glyphs,
                      "glyphs to choose from: printable (codes 32..126, the default), all (every code with ink, "
                      "plus the blank), or a list of characters such as \" .:-=+*#%@\"");
  command->add_option("--threads", options->threads,
                      "threads the distance method may use (default 0: one per core); the same picture for any "
                      "number")
      ->option_text("N")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--method", options->method,
                      "distance (the default): the picture that looks most like the image both up close, where "
                      "the eye compares shapes and edges, and from a few steps back, where it blends each cell "
                      "into one tone; bright areas are toned down to what the glyphs can show. pixel: each cell "
                      "on its own gets the glyph and colour closest to the image pixel for pixel");
  command->add_flag("--sandbox", options->sandbox,
                    "Linux: before reading anything, wall this process in for good: it may read only IMAGE, the "
                    "font and the system's libraries and data, write only --out when it is there already (else only in its folder), and open no "
                    "socket, start no process or program, trace or signal none outside, leave neither its "
                    "process group nor its session (Landlock and a seccomp filter, as far as the kernel has "
                    "them; no new privileges). Refuses to convert when a wall the kernel offers cannot be "
                    "raised. The show passes it to every conversion");
  command->callback([options, &status] { status = RunConvert(*options); });
}

}  // namespace charveil::tools

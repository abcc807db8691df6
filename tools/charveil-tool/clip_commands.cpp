// charveil-tool clip-info, clip-frame, decipher, composite and make-clip: making and inspecting clip files.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "charveil-tool/commands.h"
#include "clip/cipher.h"
#include "clip/clip.h"
#include "clip/clip_limits.h"
#include "common/clip_file.h"
#include "common/image.h"
#include "common/jpeg_encode.h"
#include "common/output_file.h"
#include "imaging/binary_file.h"
#include "imaging/path_text.h"

namespace charveil::tools {

namespace {

// Each Add function binds the command's options to a struct, and the callback passes that struct
// to the matching Run function, whose return value becomes the exit status. The struct is held by
// a shared_ptr copied into the callback, because the parser writes into its fields after the Add
// function has returned. A command that loads a clip puts the resolved key into the OClip first,
// then calls Load, and takes its pixels from the frame that ChooseFrame finds. The first failing
// step reports through CommandError and ends the command.
class CommandError {
 public:
  explicit CommandError(std::string command) : command_(std::move(command)) {}
  // Passes on ReportFailure's 1, so a Run function can report and leave in one statement, `return
  // fail(path, problem)`.
  int operator()(const std::filesystem::path& path, const std::string& problem) const {
    return ReportFailure(command_, path, problem);
  }

 private:
  std::string command_;
};

// --key as given, or the default key when the option was not used.
struct KeyOption {
  std::string text;
  // Set by Add and owned by the parser, so Resolve may be called only while the CLI::App exists.
  CLI::Option* option = nullptr;

  void Add(CLI::App* command) {
    option = command->add_option("--key", text, "the 8-byte clip key (default: the built-in key); never printed");
  }
  // Asks how often the option was given instead of testing the text for emptiness, so a key given
  // as empty text still goes to FromText and does not silently select the default. False means the
  // given text was refused, and the callers then stop with kBadKey.
  bool Resolve(ClipKey* key) const {
    if (option == nullptr || option->count() == 0) {
      *key = ClipKey::Default();
      return true;
    }
    return ClipKey::FromText(text, key);
  }
};

// States the rule and leaves out the text that broke it, which keeps the promise in the option's
// help that the key is never printed.
constexpr const char* kBadKey = "--key must be exactly 8 bytes";

// A frame chosen by --frame and --sub-clip (-1: the clip's own frames).
struct FrameChoice {
  std::int32_t frame = 0;
  std::int32_t subClip = -1;

  void Add(CLI::App* command) {
    command->add_option("--frame", frame, "index of the frame, from 0")->required();
    // Not required: when it is left out, subClip stays at -1 and ChooseFrame looks in the clip's
    // own frames.
    command->add_option("--sub-clip", subClip,
                        "index of the sub-clip holding the frame, from 0 (for clips made of several blocks)");
  }
};

// Loads the clip and finds the chosen frame; on failure returns null and a reason in *error.
const OBitmap* ChooseFrame(const OClip& clip, const FrameChoice& choice, std::string* error) {
  // A pointer to the list, since a vector of unique_ptr cannot be copied. The frame returned from
  // it still belongs to the clip, so callers must keep the clip alive while they use it.
  const std::vector<std::unique_ptr<OBitmap>>* frames = &clip.frames;
  if (choice.subClip != -1) {
    // -1 is the one negative value with a meaning. With two sub-clips, 0 and 1 pass, while 2 and
    // -2 are refused.
    if (choice.subClip < 0 || static_cast<std::size_t>(choice.subClip) >= clip.subClips.size()) {
      *error = "--sub-clip " + std::to_string(choice.subClip) + " out of range (the clip has " +
               std::to_string(clip.subClips.size()) + " sub-clips)";
      return nullptr;
    }
    frames = &clip.subClips[static_cast<std::size_t>(choice.subClip)]->frames;
  } else if (clip.frames.empty() && !clip.subClips.empty()) {
    *error = "the clip holds " + std::to_string(clip.subClips.size()) + " sub-clips; choose one with --sub-clip";
    // Without this branch a clip made of sub-clips alone would be reported as having 0 frames,
    // which would not tell the user which option to add.
    return nullptr;
  }
  // An empty list fails here for any index, so a clip with neither frames nor sub-clips is
  // reported as "out of range (0 frames)".
  if (choice.frame < 0 || static_cast<std::size_t>(choice.frame) >= frames->size()) {
    *error =
        "--frame " + std::to_string(choice.frame) + " out of range (" + std::to_string(frames->size()) + " frames)";
    return nullptr;
  }
  const OBitmap* frame = (*frames)[static_cast<std::size_t>(choice.frame)].get();
  // A frame can be listed and still have no pixel data; it is refused here so that clip-frame and
  // composite need no check of their own.
  if (frame->store->pixels == nullptr) {
    *error = "frame " + std::to_string(choice.frame) + " has no pixels";
    return nullptr;
  }
  return frame;
}

// ---- clip-info

struct InfoOptions {
  std::filesystem::path file;
  KeyOption key;
};

// Numbers stores in order of first appearance, so frames sharing one get the same number.
class StoreNumbers {
 public:
  // emplace leaves an existing entry alone and returns it, and the size is taken before the
  // insertion, so numbers start at 0. Stores A, B, A give 0, 1, 0.
  int operator()(const PixelStore* store) {
    return numbers_.emplace(store, static_cast<int>(numbers_.size())).first->second;
  }

 private:
  // Keyed by address, so the numbers mean something only while the clips holding the stores are
  // alive.
  std::map<const PixelStore*, int> numbers_;
};

// The numbering comes in by reference so that it carries on from one list of frames to the next.
nlohmann::ordered_json FramesJson(const OClip& clip, StoreNumbers& stores) {
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (const auto& f : clip.frames) {
    frames.push_back({{"width", f->width()},
                      {"height", f->height()},
                      {"offsetX", f->offsetX},
                      {"offsetY", f->offsetY},
                      {"colorKey", f->colorKey},
                      {"frameAction", f->frameAction},
                      {"frameActionArg1", f->frameActionArg1},
                      {"frameActionArg2", f->frameActionArg2},
                      {"store", stores(f->store)},
                      {"alphaPlane", f->store->alphaPlane != nullptr}});
  }
  return frames;
}

int RunInfo(const InfoOptions& options) {
  const CommandError fail("clip-info");
  OClip clip;
  if (!options.key.Resolve(&clip.key)) return fail(options.file, kBadKey);
  // The result is kept instead of ending the command, because the JSON is printed for a failed
  // load too.
  const bool loaded = clip.Load(options.file);
  // One numbering for the clip and its sub-clips, so a store shared between them shows the same
  // number in both places.
  StoreNumbers stores;
  nlohmann::ordered_json info = {{"loaded", loaded}, {"width", clip.width}, {"height", clip.height}};
  info["frames"] = FramesJson(clip, stores);
  nlohmann::ordered_json subClips = nlohmann::ordered_json::array();
  for (const auto& sub : clip.subClips) {
    // Goes one level deep: sub-clips of a sub-clip are not printed.
    subClips.push_back({{"width", sub->width}, {"height", sub->height}, {"frames", FramesJson(*sub, stores)}});
  }
  info["subClips"] = std::move(subClips);
  std::cout << info.dump(2) << "\n";
  // Comes after the JSON, so a failed load still leaves complete output on stdout, with the
  // message on stderr and status 1.
  if (!loaded) return fail(options.file, "not a readable clip file");
  return 0;
}

// ---- clip-frame

struct FrameOptions {
  std::filesystem::path file;
  FrameChoice choice;
  KeyOption key;
  std::filesystem::path output;
};

int RunFrame(const FrameOptions& options) {
  const CommandError fail("clip-frame");
  OClip clip;
  if (!options.key.Resolve(&clip.key)) return fail(options.file, kBadKey);
  if (!clip.Load(options.file)) return fail(options.file, "not a readable clip file");
  std::string error;
  const OBitmap* frame = ChooseFrame(clip, options.choice, &error);
  if (frame == nullptr) return fail(options.file, error);
  // The second argument asks for the alpha made from the opacity plane; RunComposite leaves it out
  // because its PNG is opaque. The frame points into `clip`, which therefore has to live until
  // this call returns.
  if (!WritePng(options.output, FromBitmap(*frame, true), &error)) return fail(options.output, error);
  return 0;
}

// ---- decipher

struct DecipherOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  KeyOption key;
  std::int32_t capacity = 0;
  // Tells `--capacity 0` from no option at all, since `capacity` is 0 in both cases. RunDecipher
  // uses it without a null test, so AddDecipher must set it.
  CLI::Option* capacityOption = nullptr;
};

// A payload that is invalid or does not fit the capacity is an answer here, not a failure: the
// result is printed and the status is 0. Status 1 is left for a bad key and for files that cannot
// be read or written.
int RunDecipher(const DecipherOptions& options) {
  const CommandError fail("decipher");
  ClipKey key;
  if (!options.key.Resolve(&key)) return fail(options.input, kBadKey);
  std::string problem;
  const OwnedFile in = OpenForReading(options.input, &problem);
  if (in == nullptr) return fail(options.input, "cannot open the file (" + problem + ")");
  const std::int64_t size = FileSize(in.get());
  if (size < 0) return fail(options.input, "cannot read the file");
  // The length is narrowed to 32 bits below, so a bigger file has to be turned away first.
  if (size > INT32_MAX) return fail(options.input, "larger than 2 GiB");
  std::vector<std::uint8_t> cipher(static_cast<std::size_t>(size));
  // A short read counts as a failure. An empty file passes, with 0 of 0 bytes read, and goes on to
  // the cipher as a payload of length 0.
  if (std::fread(cipher.data(), 1, cipher.size(), in.get()) != cipher.size()) {
    return fail(options.input, "cannot read the file");
  }
  const auto length = static_cast<std::int32_t>(cipher.size());
  // The sum is made in 64 bits and then capped, since a length near INT32_MAX plus 10 would
  // overflow 32 bits.
  const std::int64_t capacity = options.capacityOption->count() != 0
                                    ? options.capacity
                                    : std::min<std::int64_t>(std::int64_t{length} + 10, INT32_MAX);
  // The cipher writes at most the input's length, so a larger capacity
  // needs no larger area: it is the same answer to "is the area big enough".
  const auto area = static_cast<std::int32_t>(std::clamp<std::int64_t>(capacity, 0, length));
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(area));
  const std::int32_t result = DecipherPayload(cipher.data(), length, plain.data(), area, key);
  std::cout << "result=" << result << "\n";
  // The bytes that form whole 8-byte blocks: a length of 29 gives 29 - 5 = 24.
  const std::int32_t blocks = length - length % 8;
  // A positive result does not prove that there is plaintext, because a too small area also
  // returns a positive number, the capacity needed. With 24 bytes of input and an area of 16, 16
  // >= 24 is false and no file is written.
  const bool written = blocks >= 8 && area >= blocks;
  if (written && result > 0) {
    // The area is as large as the capacity and input allow, so it is cut back to the plaintext's
    // own length before writing.
    plain.resize(static_cast<std::size_t>(result));
    std::string error;
    if (!WriteOutputFile(options.output, plain, &error)) return fail(options.output, error);
  }
  return 0;
}

// ---- composite

struct CompositeOptions {
  std::filesystem::path target;
  std::filesystem::path file;
  FrameChoice choice;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Left, top, right, bottom, or empty for the whole frame.
  std::vector<std::int32_t> rect;
  KeyOption key;
  std::filesystem::path output;
};

// The target image is read before the key and the clip, so when several inputs are bad the target
// is the one reported.
int RunComposite(const CompositeOptions& options) {
  const CommandError fail("composite");
  std::string error;
  RgbaImage image;
  if (!ReadImage(options.target, &image, &error)) return fail(options.target, error);
  OBitmap target(image.width, image.height);
  if (!ToBitmap(image, &target)) return fail(options.target, "no memory for the image");
  OClip clip;
  if (!options.key.Resolve(&clip.key)) return fail(options.file, kBadKey);
  if (!clip.Load(options.file)) return fail(options.file, "not a readable clip file");
  const OBitmap* frame = ChooseFrame(clip, options.choice, &error);
  if (frame == nullptr) return fail(options.file, error);
  Rect rect;
  // Indexing up to 3 relies on the parser, which accepts --rect only with exactly four values.
  if (!options.rect.empty()) rect = {options.rect[0], options.rect[1], options.rect[2], options.rect[3]};
  target.Draw(frame, options.x, options.y, options.rect.empty() ? nullptr : &rect);
  if (!WritePng(options.output, FromBitmap(target), &error)) return fail(options.output, error);
  return 0;
}

// ---- make-clip

struct MakeOptions {
  std::filesystem::path output;
  KeyOption key;
  std::vector<std::string> images;
};

// Splits "IMAGE@X,Y" into its parts; without a well-formed "@X,Y" suffix the
// whole argument is the image and the offset is 0, 0.
void SplitPlacement(const std::string& argument, std::filesystem::path* path, std::int32_t* x, std::int32_t* y) {
  *path = PathFromUtf8(argument);
  *x = 0;
  *y = 0;
  const std::size_t at = argument.rfind('@');
  if (at == std::string::npos) return;
  const std::size_t comma = argument.find(',', at);
  if (comma == std::string::npos) return;
  const char* end = argument.data() + argument.size();
  std::int32_t px = 0;
  std::int32_t py = 0;
  const auto first = std::from_chars(argument.data() + at + 1, argument.data() + comma, px);
  const auto second = std::from_chars(argument.data() + comma + 1, end, py);
  // Both numbers must parse and fill their part completely. "p.png@5x,3", "p.png@,3" and a number
  // too large for 32 bits all leave the whole argument as the file name.
  if (first.ec != std::errc() || first.ptr != argument.data() + comma || second.ec != std::errc() ||
      second.ptr != end) {
    return;
  }
  *path = PathFromUtf8(argument.substr(0, at));
  *x = px;
  *y = py;
}

// The clip is built in memory and written in one step at the end, so an image that fails ends the
// command before the output is touched.
int RunMake(const MakeOptions& options) {
  const CommandError fail("make-clip");
  ClipKey key;
  if (!options.key.Resolve(&key)) return fail(options.output, kBadKey);
  // The loader's limits are checked here too, so make-clip never writes a file it would refuse.
  if (options.images.size() > static_cast<std::size_t>(kClipMaxImages)) {
    return fail(options.output, "more than " + std::to_string(kClipMaxImages) + " images");
  }
  // Lives outside the loop because it adds up the pixels of all the images.
  ClipPixelBudget budget;
  ClipContent content;
  std::vector<ClipPlacement> block;
  for (const std::string& argument : options.images) {
    std::filesystem::path path;
    std::int32_t x = 0;
    std::int32_t y = 0;
    SplitPlacement(argument, &path, &x, &y);
    std::string error;
    RgbaImage image;
    if (!ReadImage(path, &image, &error)) return fail(path, error);
    if (!ClipImageWithinLimits(image.width, image.height)) {
      // Shifting by 20 divides by 1,048,576, so the megapixels in these messages are binary ones.
      return fail(path, "larger than a clip image may be (at most " + std::to_string(kClipMaxImageSide) +
                            " pixels each way and " + std::to_string(kClipMaxImagePixels >> 20) + " megapixels)");
    }
    // Widened before multiplying, so the product is made in 64 bits.
    if (!budget.Take(std::int64_t{image.width} * image.height)) {
      return fail(path, "the images together exceed the " + std::to_string(kClipMaxLoadPixels >> 20) +
                            " megapixels a clip may hold");
    }
    const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    std::vector<std::uint8_t> rgb(pixels * 3);
    ClipImage entry{image.width, image.height, kClipTypeJpeg, {}, {}};
    if (image.hasAlpha) {
      entry.type = kClipTypeJpegWithPlane;
      entry.plane.resize(pixels);
    }
    for (std::size_t i = 0; i < pixels; ++i) {
      // Drops the alpha byte: pixel 2 moves from bytes 8-10 of the RGBA data to bytes 6-8 of the
      // RGB data.
      std::copy_n(&image.rgba[4 * i], 3, &rgb[3 * i]);
      // The plane runs opposite to alpha: opaque 255 is stored as 0 and fully transparent 0 as
      // 255. clip-frame turns it back the same way.
      if (image.hasAlpha) entry.plane[i] = static_cast<std::uint8_t>(255 - image.rgba[4 * i + 3]);
    }
    entry.data = EncodeJpeg(rgb.data(), image.width, image.height, JpegOptions{90, true, JpegColor::Rgb});
    if (entry.data.empty()) return fail(path, "JPEG encoding failed");
    // The index is the image count before the push below, so the first image gets 0; swapping the
    // two lines would make each placement point one image too far.
    block.push_back(ClipPlacement{x, y, static_cast<std::int32_t>(content.images.size())});
    content.images.push_back(std::move(entry));
  }
  content.blocks.push_back(std::move(block));
  std::string error;
  if (!WriteOutputFile(options.output, BuildClipFile(content, key), &error)) return fail(options.output, error);
  // Counts the images in `content`, since `block` has been moved from by now.
  std::cout << "frames=" << content.images.size() << "\n";
  return 0;
}

void AddInfo(CLI::App& app, int& status) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "clip-info",
      "Load a clip file and print its frames and sub-clips as JSON: {loaded, width, height, frames, subClips}. "
      "Each frame gives its size, offsets, colorKey, frame action with its two arguments, store (equal numbers: "
      "frames sharing one pixel store) and alphaPlane. Exits 1 when the file does not load (the JSON shows what "
      "the clip holds then).");
  AddPathOption(command, "FILE", options->file, "clip file (.clp)")->required();
  options->key.Add(command);
  // Runs during parsing, once the fields are filled. `status` is held by reference, so the
  // caller's variable must outlive the parse.
  command->callback([options, &status] { status = RunInfo(*options); });
}

void AddFrame(CLI::App& app, int& status) {
  auto options = std::make_shared<FrameOptions>();
  CLI::App* command = app.add_subcommand(
      "clip-frame",
      "Write one frame of a clip file as PNG. A frame with an opacity plane gets alpha = 255 - plane byte.");
  AddPathOption(command, "FILE", options->file, "clip file (.clp)")->required();
  options->choice.Add(command);
  options->key.Add(command);
  AddPathOption(command, "--out", options->output, "PNG file to write")->required();
  command->callback([options, &status] { status = RunFrame(*options); });
}

void AddDecipher(CLI::App& app, int& status) {
  auto options = std::make_shared<DecipherOptions>();
  CLI::App* command = app.add_subcommand(
      "decipher",
      "Decipher a whole file as one clip payload and print result=N: the plaintext length, 0 for an invalid "
      "payload (fewer than 8 bytes, or a count byte above 8), or the capacity needed when --capacity is too "
      "small. The first N plaintext bytes are written to --out only when the plaintext was produced and N > 0.");
  AddPathOption(command, "--in", options->input, "enciphered payload")->required();
  AddPathOption(command, "--out", options->output, "file for the plaintext")->required();
  options->key.Add(command);
  // Kept so that RunDecipher can ask whether the option was given.
  options->capacityOption =
      command->add_option("--capacity", options->capacity, "size of the plaintext area (default: input length + 10)");
  command->callback([options, &status] { status = RunDecipher(*options); });
}

void AddComposite(CLI::App& app, int& status) {
  auto options = std::make_shared<CompositeOptions>();
  CLI::App* command = app.add_subcommand(
      "composite",
      "Draw a frame of a clip file into a PNG or JPEG image at (X, Y), with the frame's opacity plane or colour "
      "key, and write the result as an opaque PNG.");
  AddPathOption(command, "--target", options->target, "image drawn into (PNG or JPEG; its alpha is ignored)")
      ->required();
  AddPathOption(command, "--clip", options->file, "clip file (.clp)")->required();
  options->choice.Add(command);
  command->add_option("--x", options->x, "target column of the frame's left edge")->required();
  command->add_option("--y", options->y, "target row of the frame's top edge")->required();
  // Accepts the four numbers joined by commas; RunComposite indexes them without checking the
  // count.
  command->add_option("--rect", options->rect, "source rectangle L,T,R,B in frame pixels (R and B exclusive)")
      ->expected(4)
      ->delimiter(',');
  options->key.Add(command);
  AddPathOption(command, "--out", options->output, "PNG file to write")->required();
  command->callback([options, &status] { status = RunComposite(*options); });
}

void AddMake(CLI::App& app, int& status) {
  auto options = std::make_shared<MakeOptions>();
  CLI::App* command = app.add_subcommand(
      "make-clip",
      "Write a clip file with one placement block: one frame per image, in argument order. A PNG with an alpha "
      "channel becomes an enciphered JPEG with an opacity plane (255 - alpha), any other image an enciphered "
      "JPEG; JPEG quality 90, 4:4:4. Frames have no colour key and frame action 0. Prints frames=N.");
  AddPathOption(command, "--out", options->output, "clip file to write (.clp)")->required();
  options->key.Add(command);
  // Being required, it gives RunMake at least one image, and the order of the arguments becomes
  // the order of the frames.
  command->add_option("IMAGE", options->images, "PNG or JPEG image, optionally with its offset as IMAGE@X,Y")
      ->required();
  command->callback([options, &status] { status = RunMake(*options); });
}

}  // namespace

void AddClipCommands(CLI::App& app, int& status) {
  AddInfo(app, status);
  AddFrame(app, status);
  AddDecipher(app, status);
  AddComposite(app, status);
  AddMake(app, status);
}

}  // namespace charveil::tools

/*
 * Tests the clip commands by running the tool as a program and checking its exit status, its
 * printed text and the files it leaves. The fixture writes two small gradient images as PNG files
 * and has make-clip join them; tests then read the clip back through the loader or through other
 * commands. Colours are compared with a tolerance because JPEG shifts them, while sizes, offsets
 * and alpha must match exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "clip/cipher.h"
#include "clip/clip.h"
#include "common/clip_file.h"
#include "common/image.h"
#include "support/fixtures.h"
#include "support/run_tool.h"

namespace charveil {
namespace {

using testing::RunTool;
using testing::TempDir;

// An image whose pixel (x, y) is R = 8x + 100, G = 6y + 60, B = 200 (gentle
// enough for JPEG to keep within a few levels), with alpha 255 - 60x when
// withAlpha.
RgbaImage Gradient(std::int32_t width, std::int32_t height, bool withAlpha) {
  RgbaImage image{width, height, {}, withAlpha};
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // The values fit a byte for the sizes used here: red reaches 8 * 3 + 100 = 124, and the
      // alpha of the three-column image falls 255, 195, 135. From x = 5 on, alpha would go below
      // zero and wrap.
      image.rgba.insert(image.rgba.end(),
                        {static_cast<std::uint8_t>(8 * x + 100), static_cast<std::uint8_t>(6 * y + 60), 200,
                         static_cast<std::uint8_t>(withAlpha ? 255 - 60 * x : 255)});
    }
  }
  return image;
}

// Only red, green and blue are compared, and a difference of 8 still passes while 9 does not.
// Alpha has to be checked separately by the caller.
bool NearRgb(const std::uint8_t* a, const std::uint8_t* b) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(a[i] - b[i]) > 8) return false;
  }
  return true;
}

class ClipCommands : public ::testing::Test {
 protected:
  // A failed write is recorded as a test failure, but the path is returned all the same and the
  // test goes on.
  std::string Png(const std::string& name, const RgbaImage& image) {
    const std::string path = dir.File(name);
    std::string error;
    EXPECT_TRUE(tools::WritePng(path, image, &error)) << error;
    return path;
  }
  RgbaImage ReadPng(const std::string& path) {
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(tools::ReadImage(path, &image, &error)) << error;
    return image;
  }
  // A clip of an opaque 4x3 image at (5, -2) and a transparent 3x2 image.
  std::string MakeClip(const std::vector<std::string>& extra = {}) {
    // The name is fixed, so a second call in one test would write to the same path. Extra
    // arguments go after the images, which is how a test passes its own key.
    const std::string clip = dir.File("made.clp");
    std::vector<std::string> args = {"make-clip", "--out", clip, Png("opaque.png", opaque) + "@5,-2",
                                     Png("clear.png", clear)};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto result = RunTool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "frames=2\n");
    return clip;
  }

  TempDir dir;
  // The images differ in size and in alpha, so frames that were swapped or mixed up would show.
  const RgbaImage opaque = Gradient(4, 3, false);
  const RgbaImage clear = Gradient(3, 2, true);
};

TEST_F(ClipCommands, MakeClipRoundTripsThroughTheLoader) {
  const std::string file = MakeClip();
  OClip clip;
  ASSERT_TRUE(clip.Load(file));
  ASSERT_EQ(clip.frames.size(), 2u);
  // Frames keep the order of the arguments, so index 0 is the opaque image and index 1 the one
  // with alpha.
  const RgbaImage first = FromBitmap(*clip.frames[0], true);
  const RgbaImage second = FromBitmap(*clip.frames[1], true);
  EXPECT_FALSE(first.hasAlpha);
  ASSERT_TRUE(second.hasAlpha);
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_TRUE(NearRgb(first.At(x, y), opaque.At(x, y))) << x << "," << y;
  }
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 3; ++x) {
      EXPECT_TRUE(NearRgb(second.At(x, y), clear.At(x, y))) << x << "," << y;
      // Alpha is compared exactly, unlike the colours, since the frame carries it in a plane of
      // its own.
      EXPECT_EQ(second.At(x, y)[3], clear.At(x, y)[3]) << x << "," << y;
    }
  }

  const auto info = RunTool({"clip-info", file});
  ASSERT_EQ(info.status, 0) << info.err;
  const auto json = nlohmann::json::parse(info.out);
  EXPECT_EQ(json["loaded"], true);
  // The clip's size is that of the 4 x 3 frame; the frame's offset of (5, -2) does not enlarge it.
  EXPECT_EQ(json["width"], 4);
  EXPECT_EQ(json["height"], 3);
  EXPECT_TRUE(json["subClips"].empty());
  ASSERT_EQ(json["frames"].size(), 2u);
  const auto& f0 = json["frames"][0];
  const auto& f1 = json["frames"][1];
  EXPECT_EQ(f0["offsetX"], 5);
  EXPECT_EQ(f0["offsetY"], -2);
  EXPECT_EQ(f0["colorKey"], -2);
  EXPECT_EQ(f0["frameAction"], 0);
  EXPECT_EQ(f0["alphaPlane"], false);
  EXPECT_EQ(f1["alphaPlane"], true);
  EXPECT_EQ(f1["width"], 3);
  // Two different images must not share a store; the next test covers frames that do.
  EXPECT_NE(f0["store"], f1["store"]);
}

TEST_F(ClipCommands, ClipInfoShowsSharedStoresAndSubClips) {
  tools::ClipImage image{1, 1, 7, {1, 2, 3}, {}};
  // One image serves three frames, two in the first sub-clip and one in the second, and there are
  // no top-level frames. The content is built directly because the clips from MakeClip have no
  // sub-clips.
  const tools::ClipContent content{{image}, {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}}}};
  const std::string file = dir.File("shared.clp");
  testing::WriteFile(file, tools::BuildClipFile(content, ClipKey::Default()));
  const auto info = RunTool({"clip-info", file});
  ASSERT_EQ(info.status, 0) << info.err;
  const auto json = nlohmann::json::parse(info.out);
  EXPECT_TRUE(json["frames"].empty());
  ASSERT_EQ(json["subClips"].size(), 2u);
  ASSERT_EQ(json["subClips"][0]["frames"].size(), 2u);
  EXPECT_EQ(json["subClips"][0]["width"], 1);
  // Equal stores within a sub-clip and then across the two show that the image is held once for
  // all three frames.
  EXPECT_EQ(json["subClips"][0]["frames"][0]["store"], json["subClips"][0]["frames"][1]["store"]);
  EXPECT_EQ(json["subClips"][0]["frames"][0]["store"], json["subClips"][1]["frames"][0]["store"]);
}

TEST_F(ClipCommands, ClipFrameWritesPlaneAsAlphaAndHonoursTheKey) {
  // The key used for making the clip has to be given again when reading it, as the second half of
  // this test shows.
  const std::string file = MakeClip({"--key", "Otherkey"});
  const std::string out = dir.File("frame.png");
  auto result = RunTool({"clip-frame", file, "--frame", "1", "--key", "Otherkey", "--out", out});
  ASSERT_EQ(result.status, 0) << result.err;
  RgbaImage frame = ReadPng(out);
  ASSERT_EQ(frame.width, 3);
  // Row 1 runs through all three alpha values, 255, 195 and 135, so a lost or constant alpha would
  // be noticed.
  for (std::int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(frame.At(x, 1)[3], clear.At(x, 1)[3]);
    EXPECT_TRUE(NearRgb(frame.At(x, 1), clear.At(x, 1)));
  }
  // Under the default key the payload does not decipher: the frame stays white.
  result = RunTool({"clip-frame", file, "--frame", "0", "--out", out});
  // A wrong key is no error to the command: it exits with 0 and writes a picture, so only the
  // pixels tell the difference.
  ASSERT_EQ(result.status, 0) << result.err;
  frame = ReadPng(out);
  const std::uint8_t white[3] = {255, 255, 255};
  // This pixel of the opaque image is about (124, 72, 200) when deciphered, far outside the
  // tolerance around white.
  EXPECT_TRUE(NearRgb(frame.At(3, 2), white));
  EXPECT_FALSE(frame.hasAlpha);
}

TEST_F(ClipCommands, CompositeDrawsTheFrameWithItsRectangle) {
  const std::string file = MakeClip();
  const std::string target = Png("black.png", RgbaImage{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 0), false});
  const std::string out = dir.File("out.png");
  // The rectangle lets through source columns 1 to 3 and rows 0 and 1. The frame's origin goes to
  // (2, 3), so column 1 lands at x = 3 and the drawn area is x 3 to 5, y 3 to 4. The offset stored
  // in the clip, (5, -2), does not move it.
  const auto result = RunTool({"composite", "--target", target, "--clip", file, "--frame", "0", "--x", "2", "--y", "3",
                               "--rect", "1,0,4,2", "--out", out});
  ASSERT_EQ(result.status, 0) << result.err;
  const RgbaImage image = ReadPng(out);
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const bool drawn = x >= 3 && x <= 5 && y >= 3 && y <= 4;
      const std::uint8_t black[3] = {0, 0, 0};
      // Subtracting the position gives the source pixel: target (5, 4) shows source (3, 1).
      // Outside the drawn area the source is not read, so no negative coordinates are asked for.
      EXPECT_TRUE(NearRgb(image.At(x, y), drawn ? opaque.At(x - 2, y - 3) : black)) << x << "," << y;
    }
  }
}

TEST_F(ClipCommands, DecipherPrintsTheResultAndWritesOnlyProducedPlaintext) {
  const std::string text = "hello, world!";
  const std::vector<std::uint8_t> payload =
      EncipherPayload(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), ClipKey::Default());
  const std::string in = dir.File("payload.bin");
  testing::WriteFile(in, payload);
  struct Case {
    std::vector<std::string> extra;
    std::vector<std::uint8_t> input;
    std::string printed;
    bool written;
  };
  // The 13 bytes of text need 16 bytes of room while being deciphered. With 15 the command prints
  // the 16 it needs and writes nothing, so the printed number alone does not mean success. A
  // payload cut to 7 bytes gives 0. All four runs still exit with 0.
  const Case cases[] = {
      {{}, payload, "result=13\n", true},
      {{"--capacity", "16"}, payload, "result=13\n", true},
      {{"--capacity", "15"}, payload, "result=16\n", false},
      {{}, std::vector<std::uint8_t>(payload.begin(), payload.begin() + 7), "result=0\n", false},
  };
  for (const Case& c : cases) {
    const std::string out = dir.File("plain.bin");
    // The output of the case before has to go, or the 15-byte case would find the file of the
    // 16-byte one and seem to have written it.
    std::filesystem::remove(out);
    // The input is written anew for each case because the last one uses a shortened payload.
    testing::WriteFile(in, c.input);
    std::vector<std::string> args = {"decipher", "--in", in, "--out", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto result = RunTool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.printed);
    EXPECT_EQ(std::filesystem::exists(out), c.written) << result.out;
    if (c.written) {
      EXPECT_EQ(testing::ReadFile(out), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
  }
}

TEST_F(ClipCommands, ErrorsNameTheFileAndExitOne) {
  const std::string file = MakeClip();
  const std::string missing = dir.File("missing.clp");
  const std::string out = dir.File("x.png");
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // Each row pairs a command with the path its message must contain. The clip has frames 0 and 1
  // and no sub-clips, so frame 2 and sub-clip 0 are both just out of range, and the key "short" is
  // refused where the eight-letter one above was accepted.
  const Case cases[] = {
      {{"clip-info", missing}, missing},
      {{"clip-frame", file, "--frame", "2", "--out", out}, file},
      {{"clip-frame", file, "--frame", "0", "--sub-clip", "0", "--out", out}, file},
      {{"clip-frame", file, "--frame", "0", "--key", "short", "--out", out}, file},
      {{"composite", "--target", missing, "--clip", file, "--frame", "0", "--x", "0", "--y", "0", "--out", out},
       missing},
      {{"make-clip", "--out", dir.File("new.clp"), missing}, missing},
      {{"decipher", "--in", missing, "--out", out}, missing},
  };
  for (const Case& c : cases) {
    const auto result = RunTool(c.args);
    EXPECT_EQ(result.status, 1) << c.args[0];
    // Only the path is looked for, so the wording of messages can change without breaking the
    // test.
    EXPECT_NE(result.err.find(c.named), std::string::npos) << c.args[0] << ": " << result.err;
  }
  // clip-info prints what it has even when the file does not load.
  const auto info = RunTool({"clip-info", missing});
  EXPECT_EQ(nlohmann::json::parse(info.out)["loaded"], false);
  // The failed make-clip run in the table must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.clp")));
}

}  // namespace
}  // namespace charveil

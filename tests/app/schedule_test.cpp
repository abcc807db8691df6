// The picture schedule: the picture list, the effect order, the first
// choice, and the timeline of intro, reveal, hold and switch.
#include "app/schedule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/report_error.h"
#include "platform/headless/headless_host.h"
#include "show_files.h"
#include "support/fixtures.h"

namespace charveil {
namespace {

using testing::TempDir;

// A seed whose first number from the shared generator is r.
std::uint32_t SeedGiving(std::int32_t r) {
  for (std::uint32_t seed = 0;; ++seed) {
    SharedRandom random;
    random.Seed(seed);
    if (random.Next() == r) return seed;
  }
}

// Everything an effect step may change.
std::vector<std::int64_t> RevealFingerprint(const OImg& picture, const PictureSchedule& schedule) {
  std::vector<std::int64_t> print{picture.phaseOneDone, picture.complete, picture.progress, picture.scatterCount,
                                  schedule.reveal.scatterTicks};
  for (std::int32_t i = 0; i < picture.width * picture.height; ++i) print.push_back(picture.cells[i].state);
  SharedRandom copy = schedule.reveal.random;
  print.push_back(copy.Next());
  return print;
}

std::vector<std::int32_t> Order(const PictureSchedule& schedule) {
  return {std::begin(schedule.effectOrder), std::end(schedule.effectOrder)};
}

TEST(PicturePattern, MatchesAscFilesOnly) {
  struct Case {
    const char* name;
    bool matches;
  };
  for (const Case& c : {Case{"a.asc", true}, Case{"PICTURE.ASC", true}, Case{".asc", true}, Case{"x.asc.bak", false},
                        Case{"asc", false}, Case{"a.as", false}, Case{"a_asc", false}, Case{".", false},
                        Case{"..", false}, Case{"", false}}) {
    EXPECT_EQ(MatchesPicturePattern(c.name), c.matches) << c.name;
  }
}

TEST(PictureList, ListsEveryMatchingEntryOfTheDirectory) {
  TempDir dir;
  for (const char* name : {"one.asc", "TWO.ASC", "three.asc.txt", "notes.txt", "f001.fnt"}) {
    testing::WriteFile(dir.File(name), {1});
  }
  platform::HeadlessHost host;
  PictureSchedule schedule(host, dir.path());
  ASSERT_TRUE(schedule.BuildPictureList());
  const std::set<std::filesystem::path> names(schedule.pictureNames.begin(), schedule.pictureNames.end());
  EXPECT_EQ(names, (std::set<std::filesystem::path>{"one.asc", "TWO.ASC"}));
  EXPECT_EQ(schedule.pictureNames.size(), 2u);
}

TEST(PictureList, NamesOutsideTheCodePageAreListedAndOpened) {
  // "café" fits the Western code pages; the Japanese name fits none of them,
  // so only names kept in the platform's own form open it.
  const std::filesystem::path names[] = {u8"café.asc", u8"日本語.ASC"};
  for (const std::filesystem::path& name : names) {
    TempDir dir;
    testing::WriteShowPicture(dir.File("plain.asc"), 3, 2);
    std::filesystem::rename(dir.path() / "plain.asc", dir.path() / name);
    platform::HeadlessHost host;
    PictureSchedule schedule(host, dir.path());
    ASSERT_TRUE(schedule.BuildPictureList());
    ASSERT_EQ(schedule.pictureNames.size(), 1u);
    EXPECT_EQ(schedule.pictureNames[0], name);
    OImg picture;
    ASSERT_TRUE(picture.LoadPicture(schedule.PicturePath(0)));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
  }
}

TEST(PictureList, FailsWithoutAnyPicture) {
  TempDir dir;
  testing::WriteFile(dir.File("f001.fnt"), {1});
  platform::HeadlessHost host;
  PictureSchedule empty(host, dir.path());
  EXPECT_FALSE(empty.BuildPictureList());
  PictureSchedule missing(host, dir.path() / "no-such-directory");
  EXPECT_FALSE(missing.BuildPictureList());
}

TEST(EffectOrder, EveryShuffleIsAPermutationAndFollowsTheClock) {
  std::vector<std::uint32_t> clocks(3000);
  std::iota(clocks.begin(), clocks.end(), 0u);
  clocks.push_back(SeedGiving(SharedRandom::kMax));  // r = 32767 first, which scales to 12
  std::vector<std::int32_t> identity(kEffectCount);
  std::iota(identity.begin(), identity.end(), 0);
  std::set<std::vector<std::int32_t>> seen;
  for (std::uint32_t clock : clocks) {
    platform::HeadlessHost host(clock);
    PictureSchedule schedule(host, ".");
    schedule.ShuffleEffects();
    std::vector<std::int32_t> order = Order(schedule);
    seen.insert(order);
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order, identity) << "clock " << clock;

    PictureSchedule again(host, ".");
    again.ShuffleEffects();
    EXPECT_EQ(Order(again), Order(schedule)) << "the clock alone decides the order";
  }
  EXPECT_GT(seen.size(), 2900u) << "different clocks give different orders";
}

// floor(r x n / 32767) picks the picture, and the top number, which alone
// would give n, still names the last picture.
TEST(FirstPicture, FollowsTheRandomNumberAndGivesTheLastNameOnlyAtTheTop) {
  struct Case {
    std::int32_t count;
    std::int32_t r;
    std::int32_t index;
  };
  const Case cases[] = {
      {3, 0, 0},     {3, 10922, 0}, {3, 10923, 1}, {3, 21844, 1}, {3, 21845, 2}, {3, 32766, 2},
      {3, 32767, 2}, {1, 0, 0},     {1, 32767, 0}, {7, 28085, 5}, {7, 28086, 6}, {7, 32767, 6},
  };
  platform::HeadlessHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " pictures, r = " << c.r);
    PictureSchedule schedule(host, ".");
    schedule.pictureNames.assign(static_cast<std::size_t>(c.count), "x.asc");
    schedule.reveal.random.Seed(SeedGiving(c.r));
    EXPECT_EQ(schedule.ChooseFirstPicture(), c.index);
  }
}

// A schedule on a show directory of one or more tiny pictures.
class ScheduleTimeline : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteShowFont(dir.File("f001.fnt"));
    ASSERT_TRUE(font.LoadFont(dir.File("f001.fnt").c_str()));
    ASSERT_TRUE(backBuffer.Allocate(1024, 768, 0));
  }

  // Pictures named p0.asc, p1.asc, ... with 1, 2, ... columns, listed in
  // that order.
  void UsePictures(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "p" + std::to_string(i) + ".asc";
      testing::WriteShowPicture(dir.File(name), i + 1, 3);
      schedule.pictureNames.push_back(name);
    }
    ASSERT_TRUE(picture.LoadPicture(schedule.PicturePath(0)));
    schedule.ShuffleEffects();
    ResetReveal(picture, schedule.reveal.random);
  }

  bool Tick() {
    host.AdvanceClock(5);
    return schedule.ScheduleTick(picture, backBuffer, font);
  }

  // Makes the current picture complete with `held` ticks of hold counted,
  // outside the intro so that no effect step runs.
  void HoldCompletePicture(std::int32_t held) {
    picture.phaseOneDone = 1;
    picture.complete = 1;
    schedule.holdTicks = held;
  }

  TempDir dir;
  platform::HeadlessHost host{77};
  PictureSchedule schedule{host, dir.path()};
  OFnt font;
  OImg picture;
  OBitmap backBuffer;
};

TEST_F(ScheduleTimeline, TheFirstEffectStepIsOnTick512WhicheverEffectComesFirst) {
  UsePictures(1);
  for (std::int32_t effect = 0; effect < kEffectCount; ++effect) {
    SCOPED_TRACE(effect);
    PictureSchedule run(host, dir.path());
    run.pictureNames = schedule.pictureNames;
    run.ShuffleEffects();
    run.effectOrder[0] = effect;
    ASSERT_TRUE(picture.LoadPicture(run.PicturePath(0)));
    ResetReveal(picture, run.reveal.random);
    const std::vector<std::int64_t> start = RevealFingerprint(picture, run);
    for (int tick = 1; tick <= 511; ++tick) ASSERT_TRUE(run.ScheduleTick(picture, backBuffer, font));
    EXPECT_EQ(RevealFingerprint(picture, run), start) << "nothing happens before tick 512";
    ASSERT_TRUE(run.ScheduleTick(picture, backBuffer, font));
    EXPECT_NE(RevealFingerprint(picture, run), start) << "tick 512 makes the first step";
  }
}

TEST_F(ScheduleTimeline, APictureCompleteOnTickTIsReplacedOnTickTPlus400) {
  UsePictures(2);
  int tick = 0;
  int completeTick = 0;
  while (completeTick == 0) {
    ASSERT_TRUE(Tick());
    ++tick;
    ASSERT_LT(tick, 100000) << "the picture never completes";
    if (picture.phaseOneDone == 1 && picture.complete != 0) completeTick = tick;
  }
  EXPECT_GE(completeTick, 512);
  EXPECT_EQ(schedule.holdTicks, 1) << "the completing tick counts";
  while (tick < completeTick + 399) {
    ASSERT_TRUE(Tick());
    ++tick;
  }
  EXPECT_EQ(schedule.effectIndex, 0);
  EXPECT_EQ(schedule.holdTicks, 400);
  ASSERT_TRUE(Tick());  // tick T + 400
  EXPECT_EQ(schedule.effectIndex, 1);
  EXPECT_EQ(schedule.holdTicks, 0);
  EXPECT_EQ(picture.phaseOneDone, 0) << "the new picture starts hidden";
  EXPECT_EQ(picture.complete, 0);
}

// The ticks the schedule says will change nothing draw nothing, for every
// effect, through the intro, reveals and holds; and the count is exact where
// it matters: 512 at the start, 401 from the tick a picture is complete.
TEST_F(ScheduleTimeline, TicksUntilChangeCountsTicksThatDrawNothing) {
  UsePictures(3);
  const Rect screen{0, 0, 1024, 768};
  EXPECT_EQ(schedule.TicksUntilChange(picture), 512);
  std::int32_t longest = 0;
  for (int tick = 0; tick < 20000 && schedule.effectIndex < kEffectCount - 1;) {
    const std::int32_t quiet = schedule.TicksUntilChange(picture);
    ASSERT_GE(quiet, 1);
    if (tick >= 512 && quiet > 1) {
      EXPECT_TRUE(picture.phaseOneDone == 1 && picture.complete != 0) << "tick " << tick;
      if (schedule.holdTicks == 1 && RevealSettled(picture)) {
        EXPECT_EQ(quiet, 401) << "tick " << tick;
      }
    }
    longest = std::max(longest, quiet);
    backBuffer.store->damage.ClearInside(screen);
    for (std::int32_t i = 1; i < quiet; ++i, ++tick) {
      ASSERT_TRUE(Tick());
      ASSERT_TRUE(backBuffer.store->damage.empty()) << "tick " << tick + 1 << " drew";
    }
    ASSERT_TRUE(Tick());
    ++tick;
  }
  EXPECT_EQ(schedule.effectIndex, kEffectCount - 1) << "every effect ran";
  EXPECT_GT(longest, 100);
}

TEST_F(ScheduleTimeline, TheThirteenthPictureStartsAFreshlyShuffledOrder) {
  UsePictures(1);
  const std::vector<std::int32_t> first = Order(schedule);
  std::vector<std::int32_t> indices;
  while (indices.size() < 12) {
    const std::int32_t before = schedule.effectIndex;
    ASSERT_TRUE(Tick());
    if (schedule.effectIndex != before) indices.push_back(schedule.effectIndex);
    if (indices.size() < 11) {
      ASSERT_EQ(Order(schedule), first);
    }
  }
  EXPECT_EQ(indices, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
  PictureSchedule reference(host, ".");
  reference.ShuffleEffects();  // seeded from the clock of this very tick
  EXPECT_EQ(Order(schedule), Order(reference));
  EXPECT_NE(Order(schedule), first);
}

// The pictures after the first come from a deck: each round of n switches
// shows every picture once (the first round every one but the first
// picture), the last picture of the list included, and no picture follows
// itself, not even across rounds.
TEST_F(ScheduleTimeline, SwitchesDealEveryPictureOncePerRoundAndNeverTheSameTwiceInARow) {
  UsePictures(4);
  const std::int32_t first = schedule.ChooseFirstPicture();
  ASSERT_TRUE(picture.LoadPicture(schedule.PicturePath(static_cast<std::size_t>(first))));
  std::vector<std::int16_t> shown = {picture.width};
  for (int round = 0; round < 25; ++round) {
    for (int i = 0; i < 4; ++i) {
      HoldCompletePicture(400);
      ASSERT_TRUE(Tick());
      shown.push_back(picture.width);
    }
  }
  // Round k is switches 4k-3 .. 4k with the first picture as round 0's opener.
  for (std::size_t start = 0; start + 4 <= shown.size(); start += 4) {
    std::set<std::int16_t> round(shown.begin() + static_cast<std::ptrdiff_t>(start),
                                 shown.begin() + static_cast<std::ptrdiff_t>(start + 4));
    EXPECT_EQ(round.size(), 4u) << "round from switch " << start;
  }
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "switch " << i;
}

TEST_F(ScheduleTimeline, TheHoldLastsAsLongAsItIsSet) {
  UsePictures(2);
  schedule.holdLimit = 10 * PictureSchedule::kTicksPerSecond;
  HoldCompletePicture(PictureSchedule::kHoldTicks);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(schedule.holdTicks, PictureSchedule::kHoldTicks + 1) << "two seconds are not ten";
  HoldCompletePicture(schedule.holdLimit);
  ASSERT_TRUE(Tick());
  EXPECT_EQ(schedule.holdTicks, 0);
}

TEST_F(ScheduleTimeline, WithOnePictureEverySwitchReloadsIt) {
  UsePictures(1);
  for (std::int32_t r : {0, 20000, 32767}) {
    HoldCompletePicture(400);
    schedule.reveal.random.Seed(SeedGiving(r));
    ASSERT_TRUE(Tick());
    EXPECT_EQ(picture.width, 1);
    EXPECT_EQ(picture.complete, 0);
  }
}

// Four good pictures and one bad one of each kind: the bad one, when its turn
// comes, is named once on stderr with the reason, dropped from the list, and
// a good one is shown in its place.
TEST_F(ScheduleTimeline, ABadPictureIsSkippedNamedAndDropped) {
  struct Case {
    const char* kind;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"empty", [](const auto& path) { testing::WriteFile(path.string(), {}); }, "empty file"},
      {"garbage", [](const auto& path) { testing::WriteFile(path.string(), {'G', 'I', 'F', '8'}); },
       "not a picture file"},
      {"truncated header", [](const auto& path) { testing::WriteFile(path.string(), {0xAA, 0, 0}); },
       "truncated picture"},
      {"truncated cells",
       [](const auto& path) { testing::WriteFile(path.string(), {0xAA, 0, 0, 0, 0, 0, 4, 0, 4, 0, 'M'}); },
       "truncated picture"},
  };
#ifndef _WIN32
  // What cannot be opened as a file at all, in the POSIX system's words.
  cases.push_back({"a folder", [](const auto& path) { std::filesystem::create_directory(path); },
                   "not a regular file"});
  cases.push_back({"a FIFO", [](const auto& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
                   "not a regular file"});
  cases.push_back({"a symlink loop", [](const auto& path) { std::filesystem::create_symlink(path.filename(), path); },
                   "Too many levels of symbolic links"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir folder;
    PictureSchedule run(host, folder.path());
    for (int i = 0; i < 4; ++i) testing::WriteShowPicture(folder.File("good" + std::to_string(i) + ".asc"), 2, 2);
    c.make(folder.path() / "bad.asc");
    ASSERT_TRUE(run.BuildPictureList());
    ASSERT_EQ(run.pictureNames.size(), 5u);
    const auto bad = static_cast<std::size_t>(
        std::find(run.pictureNames.begin(), run.pictureNames.end(), "bad.asc") - run.pictureNames.begin());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run.LoadPictureOrSkip(picture, bad));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "charveil: " + (folder.path() / "bad.asc").string() + ": " + c.reason + "; skipped\n");
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(run.pictureNames.size(), 4u);
    EXPECT_EQ(std::count(run.pictureNames.begin(), run.pictureNames.end(), "bad.asc"), 0);
    EXPECT_TRUE(host.messageBoxes().empty());
  }
}

TEST_F(ScheduleTimeline, WhenNoPictureLoadsEachIsNamedAndTheListEmpties) {
  UsePictures(3);
  for (int i = 0; i < 3; ++i) testing::WriteFile(dir.File("p" + std::to_string(i) + ".asc"), {0x00});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(schedule.LoadPictureOrSkip(picture, 1));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  for (int i = 0; i < 3; ++i) EXPECT_NE(err.find("p" + std::to_string(i) + ".asc: not a picture file"), std::string::npos);
  EXPECT_TRUE(schedule.pictureNames.empty());
}

TEST_F(ScheduleTimeline, APictureThatCannotBeLoadedEndsTheShowWithItsMessage) {
  UsePictures(1);
  std::filesystem::remove(dir.File("p0.asc"));
  HoldCompletePicture(399);
  ASSERT_TRUE(Tick());
  EXPECT_TRUE(host.messageBoxes().empty());
  EXPECT_FALSE(Tick());
  ASSERT_EQ(host.messageBoxes().size(), 1u);
  EXPECT_EQ(host.messageBoxes()[0].text, "Image loading error");
  EXPECT_EQ(host.messageBoxes()[0].caption, "");
}

}  // namespace
}  // namespace charveil

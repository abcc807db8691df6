/*
 * Checks how a clip holds either frames or sub-clips, chooses the frame to show and moves on as
 * Tick hands it time. A sub-clip passes its size, its shown frame and its events up to the parent,
 * so many cases act on the sub-clip and then read the parent. Frames carry an action code with two
 * arguments that decides what happens when their period ends. The last tests follow the share
 * counts of the pixel stores through copying and destruction.
 */
#include "clip/clip.h"

#include <gtest/gtest.h>

#include <vector>

namespace charveil {
namespace {

std::unique_ptr<OBitmap> Frame(std::int32_t width = 1, std::int32_t height = 1) {
  return std::make_unique<OBitmap>(width, height);
}

// The arguments default to 0, so the tables can write {0} for a frame that simply advances.
struct Action {
  std::int32_t code, arg1 = 0, arg2 = 0;
};

// One 1x1 frame per action.
void AddFrames(OClip& clip, const std::vector<Action>& actions) {
  for (std::size_t i = 0; i < actions.size(); ++i) {
    clip.AddFrame(Frame());
    // The index names the frame just added. The sub-clip index -1 has no effect here because the
    // clip has frames of its own.
    clip.SetFrameAction(actions[i].code, actions[i].arg1, actions[i].arg2, static_cast<std::int32_t>(i), -1);
  }
}

// Records the hooks that Tick and SelectFrame call.
class RecordingClip : public OClip {
 public:
  // The counters are kept per object, so a test can tell whether the parent or the sub-clip
  // received a call.
  int expired = 0;
  int changed = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> events;
  void OnExpire() override { ++expired; }
  void OnFrameChanged() override { ++changed; }
  void OnFrameEvent(std::int32_t arg1, std::int32_t arg2) override { events.emplace_back(arg1, arg2); }
};

TEST(Clip, AddFrameCountsFramesShowsTheFirstAndGrowsToTheLargest) {
  OClip clip;
  clip.AddFrame(Frame(4, 9));
  clip.AddFrame(Frame(7, 2));
  clip.AddFrame(Frame(5, 5));
  EXPECT_EQ(clip.frameCount, 3);
  EXPECT_EQ(clip.shownFrame, clip.frames[0].get());
  EXPECT_EQ(clip.FirstFrame(), clip.frames[0].get());
  // Width and height grow separately: 7 comes from the second frame and 9 from the first.
  EXPECT_EQ(clip.width, 7);
  EXPECT_EQ(clip.height, 9);
}

TEST(Clip, FramesAndSubClipsExcludeEachOther) {
  OClip clip;
  clip.AddSubClip()->AddFrame(Frame());
  clip.AddSubClip();
  // Even a null frame removes the sub-clips, but it adds nothing, so there is no frame to show.
  clip.AddFrame(nullptr);
  EXPECT_TRUE(clip.subClips.empty());
  EXPECT_EQ(clip.subClipCount, 0);
  EXPECT_EQ(clip.shownFrame, nullptr);

  clip.AddFrame(Frame());
  // The change also works the other way: adding a sub-clip drops the frame added just before.
  OClip* sub = clip.AddSubClip();
  EXPECT_TRUE(clip.frames.empty());
  EXPECT_EQ(clip.frameCount, 0);
  EXPECT_EQ(clip.subClipCount, 1);
  EXPECT_EQ(sub->parent, &clip);
  EXPECT_EQ(clip.FirstFrame(), nullptr);
}

TEST(Clip, FrameOfSubClipGrowsParentAndBecomesItsShownFrame) {
  OClip clip;
  OClip* first = clip.AddSubClip();
  OClip* second = clip.AddSubClip();
  first->AddFrame(Frame(3, 8));
  second->AddFrame(Frame(6, 2));
  second->AddFrame(Frame(1, 1));
  EXPECT_EQ(clip.width, 6);
  EXPECT_EQ(clip.height, 8);
  // The first frame added to a sub-clip becomes the parent's shown frame. The second sub-clip was
  // filled last, so its first frame wins, and its later 1 x 1 frame does not replace it.
  EXPECT_EQ(clip.shownFrame, second->frames[0].get());
}

TEST(Clip, SetFrameActionMapsIndicesOutOfRange) {
  struct Case {
    std::int32_t frameIndex, expectedFrame;
  };
  // With three frames, the indices 7, -5 and 3 are out of range and mean the last frame, 2.
  // SelectFrame differs: it maps a bad index to 0.
  for (const Case c : {Case{7, 2}, Case{-5, 2}, Case{3, 2}, Case{1, 1}, Case{0, 0}}) {
    OClip clip;
    AddFrames(clip, {{0}, {0}, {0}});
    clip.SetFrameAction(4, 11, 12, c.frameIndex, -1);
    for (std::int32_t i = 0; i < 3; ++i) {
      const OBitmap& f = *clip.frames[static_cast<std::size_t>(i)];
      const bool set = i == c.expectedFrame;
      EXPECT_EQ(f.frameAction, set ? 4 : 0) << "index " << c.frameIndex << " frame " << i;
      EXPECT_EQ(f.frameActionArg1, set ? 11 : 0);
      EXPECT_EQ(f.frameActionArg2, set ? 12 : 0);
    }
  }
  // A clip of sub-clips passes the call on; a bad sub-clip index means the first.
  OClip clip;
  AddFrames(*clip.AddSubClip(), {{0}});
  AddFrames(*clip.AddSubClip(), {{0}});
  clip.SetFrameAction(5, 0, 0, 0, 9);
  EXPECT_EQ(clip.subClips[0]->frames[0]->frameAction, 5);
  clip.SetFrameAction(1, 0, 0, 0, 1);
  EXPECT_EQ(clip.subClips[1]->frames[0]->frameAction, 1);

  // The sub-clip index goes down as given: index 2 is out of range for the
  // outer clip (its only sub-clip takes the call) but names the third of
  // that sub-clip's own sub-clips.
  OClip outer;
  OClip* middle = outer.AddSubClip();
  for (int i = 0; i < 3; ++i) AddFrames(*middle->AddSubClip(), {{0}});
  // The outer clip has no sub-clip 2 and falls back to its first, but hands down the 2 unchanged.
  // Handing down the corrected 0 would change the wrong frame.
  outer.SetFrameAction(2, 0, 0, 0, 2);
  EXPECT_EQ(middle->subClips[0]->frames[0]->frameAction, 0);
  EXPECT_EQ(middle->subClips[2]->frames[0]->frameAction, 2);
}

TEST(Clip, ResetDropsTheParentLink) {
  OClip clip;
  OClip* sub = clip.AddSubClip();
  sub->Reset();
  EXPECT_EQ(sub->parent, nullptr);
}

TEST(Clip, SelectFrameMapsBadIndexToZeroResetsElapsedAndNotifiesParent) {
  RecordingClip parent;
  OClip* sub = parent.AddSubClip();
  AddFrames(*sub, {{0}, {0}, {0}});
  AddFrames(*parent.AddSubClip(), {{0}, {0}});
  // The callback uses x as a counter, so x is 2.0 after two selections.
  sub->frameChangedCallback = [](OClip* c) { c->x += 1; };

  sub->SelectFrame(2, -1);
  EXPECT_EQ(sub->currentFrame, 2);
  EXPECT_EQ(parent.shownFrame, sub->frames[2].get());
  EXPECT_EQ(parent.changed, 1);
  sub->elapsed = 40;
  // Index 3 is one past the last frame and selects frame 0; the 40 already elapsed are dropped, so
  // the new frame starts a full period.
  sub->SelectFrame(3, -1);
  EXPECT_EQ(sub->currentFrame, 0);
  EXPECT_EQ(sub->elapsed, 0);
  EXPECT_EQ(sub->x, 2.0);

  parent.SelectFrame(1, 1);
  EXPECT_EQ(parent.currentSubClip, 1);
  // The parent takes over the frame count of the sub-clip it selects, here 2 instead of 3.
  EXPECT_EQ(parent.frameCount, 2);
  EXPECT_EQ(parent.currentFrame, 1);
  EXPECT_EQ(parent.shownFrame, parent.subClips[1]->frames[1].get());
  // Once through the sub-clip's parent link and once for itself.
  EXPECT_EQ(parent.changed, 4);
  // Sub-clip 5 does not exist, so the first one is selected.
  parent.SelectFrame(0, 5);
  EXPECT_EQ(parent.currentSubClip, 0);
  parent.SelectFrame(1, -1);
  EXPECT_EQ(parent.currentSubClip, 0);
  EXPECT_EQ(parent.currentFrame, 1);
}

TEST(Clip, TickActsOncePerPeriodAndDropsTheRest) {
  OClip clip;
  AddFrames(clip, {{0}, {0}});
  clip.Tick(60);
  EXPECT_EQ(clip.currentFrame, 0);
  EXPECT_EQ(clip.elapsed, 60);
  // Together the two ticks make 120, which ends the period. The clip moves one frame and elapsed
  // becomes 0, so the time left over is not carried into the next period.
  clip.Tick(60);
  EXPECT_EQ(clip.currentFrame, 1);
  EXPECT_EQ(clip.elapsed, 0);
}

TEST(Clip, TickFrameActions) {
  struct Case {
    const char* name;
    std::vector<Action> actions;
    // The number of Tick(100) calls; each of them ends one period.
    int periods;
    std::int32_t expectedFrame;
    bool expectedStopped;
  };
  // With actions 0, 0, 0, 1 the first three ticks move to frame 3 and the fourth runs its action
  // and stops there. Action 3 jumps to the frame in its first argument, and action 4 does the same
  // and stops. Stopping blocks advancing but not jumping, which is why a stopped clip can still go
  // from frame 1 to frame 0.
  const Case cases[] = {
      {"one frame never advances", {{0}}, 3, 0, false},
      {"advance wraps", {{0}, {0}, {0}}, 3, 0, false},
      {"stop on the last of four", {{0}, {0}, {0}, {1}}, 4, 3, true},
      {"stopped clip stays", {{0}, {0}, {0}, {1}}, 9, 3, true},
      {"jump ignores frame count", {{0}, {0}, {0}, {3, 0, 0}}, 4, 0, false},
      {"jump to own frame", {{3, 2, -1}, {0}, {0}}, 1, 2, false},
      {"jump-stop to own frame", {{4, 1, 1000}, {0}}, 1, 1, true},
      {"stopped jump-stop still jumps", {{4, 1, 1000}, {4, 0, 1000}}, 2, 0, true},
      {"action 6 does nothing", {{6}, {0}}, 2, 0, false},
      {"action -1 does nothing", {{-1}, {0}}, 2, 0, false},
      {"notify advances", {{5, 1, 2}, {0}}, 1, 1, false},
  };
  for (const Case& c : cases) {
    OClip clip;
    AddFrames(clip, c.actions);
    for (int i = 0; i < c.periods; ++i) clip.Tick(100);
    EXPECT_EQ(clip.currentFrame, c.expectedFrame) << c.name;
    EXPECT_EQ(clip.shownFrame, clip.frames[static_cast<std::size_t>(c.expectedFrame)].get()) << c.name;
    EXPECT_EQ(clip.stopped, c.expectedStopped) << c.name;
  }
}

TEST(Clip, TickHooksReachTheOwner) {
  RecordingClip clip;
  // The first tick reports the pair (7, -3) and advances; the second reaches action 2, which sets
  // life to 0 and calls OnExpire.
  AddFrames(clip, {{5, 7, -3}, {2}});
  clip.Tick(100);
  ASSERT_EQ(clip.events.size(), 1u);
  EXPECT_EQ(clip.events[0], std::make_pair(7, -3));
  clip.Tick(100);
  EXPECT_EQ(clip.life, 0);
  EXPECT_EQ(clip.expired, 1);

  // In a sub-clip the parent receives them.
  RecordingClip parent;
  OClip* sub = parent.AddSubClip();
  AddFrames(*sub, {{5, 1, 1}, {2}});
  parent.Tick(100);
  parent.Tick(100);
  EXPECT_EQ(parent.events.size(), 1u);
  EXPECT_EQ(parent.expired, 1);
  EXPECT_EQ(parent.life, 0);
  // Expiry is recorded on the parent alone; the sub-clip keeps its initial -1.
  EXPECT_EQ(sub->life, -1);
}

TEST(Clip, LifeCountsDownToZeroAndBoundsExpireOnEveryTick) {
  RecordingClip clip;
  AddFrames(clip, {{0}});
  // The second tick would take 50 down to -50, but life stops at 0. Running out this way does not
  // call OnExpire, unlike action 2 and the bounds check.
  clip.life = 150;
  clip.Tick(100);
  EXPECT_EQ(clip.life, 50);
  clip.Tick(100);
  EXPECT_EQ(clip.life, 0);
  EXPECT_EQ(clip.expired, 0);

  RecordingClip bounded;
  bounded.AddFrame(Frame(10, 10));
  bounded.boundsCheck = true;
  bounded.boundsLeft = 0;
  bounded.boundsTop = 0;
  bounded.boundsRight = 20;
  bounded.boundsBottom = 20;
  // The right edge is 10 + 10 = 20, which equals the bound and still counts as inside. Moving x to
  // 10.5 puts the edge at 20.5, outside, and each of the two ticks that follow expires the clip
  // again.
  bounded.x = 10;
  bounded.y = 10;
  bounded.Tick(1);
  EXPECT_EQ(bounded.expired, 0);
  EXPECT_EQ(bounded.life, -1);
  bounded.x = 10.5;
  bounded.Tick(1);
  bounded.Tick(1);
  EXPECT_EQ(bounded.expired, 2);
  EXPECT_EQ(bounded.life, 0);
}

TEST(Clip, SubClipJumpsThroughTheParentAndSharesStopped) {
  OClip clip;
  OClip* first = clip.AddSubClip();
  OClip* second = clip.AddSubClip();
  AddFrames(*first, {{3, 1, 1}});
  AddFrames(*second, {{0}, {4, 0, -1}, {0}});
  // Makes sub-clip 0 current, so its jump is the action that the next tick runs.
  clip.SelectFrame(0, 0);

  clip.Tick(100);  // sub-clip 0 jumps the parent to frame 1 of sub-clip 1
  EXPECT_EQ(clip.currentSubClip, 1);
  EXPECT_EQ(clip.currentFrame, 1);
  EXPECT_EQ(clip.shownFrame, second->frames[1].get());

  clip.Tick(100);  // jump-stop with -1: frame 0 of the parent's current sub-clip
  EXPECT_EQ(clip.currentSubClip, 1);
  EXPECT_EQ(second->currentFrame, 0);
  EXPECT_TRUE(second->stopped);
  // Stopping in a sub-clip is written to the parent as well, and the parent's flag counts on later
  // ticks.
  EXPECT_TRUE(clip.stopped);

  clip.Tick(100);  // stopped: advancing does nothing
  EXPECT_EQ(second->currentFrame, 0);

  clip.stopped = false;  // the sub-clip takes the parent's value before acting
  clip.Tick(100);
  EXPECT_EQ(second->currentFrame, 1);
  EXPECT_FALSE(second->stopped);
}

// Which clip the jump actions of a sub-clip select in. The parent has three
// sub-clips of three frames; sub-clip 1 is current and its frame 0 acts.
TEST(Clip, SubClipJumpTargets) {
  struct Case {
    const char* name;
    Action action;
    // These differ from the shown position when a sub-clip jumps among its own frames: the
    // parent's frame index stays 0 while frame 2 of sub-clip 1 is shown.
    std::int32_t parentSubClip, parentFrame;  // the parent's indices afterwards
    std::size_t shownSubClip, shownFrame;     // where the shown frame lives
    bool stopped;
  };
  // The two jump actions mark the sub-clip's own frames differently: FrameJump uses -1 and
  // FrameJumpStop uses 1000. For FrameJump, 1000 is an index out of range and leads to the
  // parent's sub-clip 0.
  const Case cases[] = {
      {"jump, -1: the sub-clip's own frame", {FrameJump, 2, -1}, 1, 0, 1, 2, false},
      {"jump, k: frame of the parent's sub-clip k", {FrameJump, 2, 0}, 0, 2, 0, 2, false},
      {"jump, 1000: a sub-clip index like any other", {FrameJump, 1, 1000}, 0, 1, 0, 1, false},
      {"jump-stop, 1000: the sub-clip's own frame", {FrameJumpStop, 2, 1000}, 1, 0, 1, 2, true},
      {"jump-stop, -1: the parent's current sub-clip", {FrameJumpStop, 2, -1}, 1, 2, 1, 2, true},
      {"jump-stop, k: frame of the parent's sub-clip k", {FrameJumpStop, 1, 2}, 2, 1, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OClip parent;
    for (int i = 0; i < 3; ++i) AddFrames(*parent.AddSubClip(), {{0}, {0}, {0}});
    parent.subClips[1]->SetFrameAction(c.action.code, c.action.arg1, c.action.arg2, 0, -1);
    // Selected after the action is set, so the tick runs frame 0 of sub-clip 1.
    parent.SelectFrame(0, 1);
    parent.Tick(100);
    EXPECT_EQ(parent.currentSubClip, c.parentSubClip);
    EXPECT_EQ(parent.currentFrame, c.parentFrame);
    EXPECT_EQ(parent.shownFrame, parent.subClips[c.shownSubClip]->frames[c.shownFrame].get());
    EXPECT_EQ(parent.subClips[c.shownSubClip]->currentFrame, static_cast<std::int32_t>(c.shownFrame));
    EXPECT_EQ(parent.stopped, c.stopped);
  }
}

TEST(Clip, CopyFromSharesStoresAndRebuildsSubClips) {
  OClip source;
  source.AddFrame(Frame(2, 3));
  source.frames[0]->offsetX = 5;
  source.frames[0]->colorKey = 0x123456;
  source.SetFrameAction(3, 1, 2, 0, -1);
  source.life = 9;

  OClip copy(source);
  ASSERT_EQ(copy.frames.size(), 1u);
  const OBitmap& f = *copy.frames[0];
  EXPECT_EQ(f.store, source.frames[0]->store);
  // The source and the copy hold one store together, and the count leaves out the first holder.
  EXPECT_EQ(f.store->shareCount, 1);
  EXPECT_EQ(f.offsetX, 5);
  EXPECT_EQ(f.colorKey, 0x123456);
  EXPECT_EQ(f.frameAction, 3);
  EXPECT_EQ(f.frameActionArg1, 1);
  EXPECT_EQ(f.frameActionArg2, 2);
  EXPECT_EQ(copy.shownFrame, &f);
  EXPECT_EQ(copy.width, 2);
  // The source had 9; a copy starts with the initial -1 instead of inheriting the time left.
  EXPECT_EQ(copy.life, -1);

  OClip nested;
  AddFrames(*nested.AddSubClip(), {{0}, {0}});
  nested.AddSubClip();
  OClip nestedCopy;
  // Gives the target a frame of its own, which the copied sub-clips must replace.
  nestedCopy.AddFrame(Frame());
  nestedCopy.CopyFrom(&nested);
  ASSERT_EQ(nestedCopy.subClips.size(), 2u);
  EXPECT_TRUE(nestedCopy.frames.empty());
  EXPECT_EQ(nestedCopy.subClipCount, 2);
  // The count is that of the first sub-clip; the empty second one is rebuilt too but does not
  // change it.
  EXPECT_EQ(nestedCopy.frameCount, 2);
  EXPECT_EQ(nestedCopy.subClips[0]->parent, &nestedCopy);
  EXPECT_EQ(nestedCopy.subClips[1]->parent, &nestedCopy);
  EXPECT_EQ(nestedCopy.shownFrame, nestedCopy.subClips[0]->frames[0].get());

  // Copying from itself or from one of its own sub-clips leaves the clip as it is.
  nestedCopy.CopyFrom(&nestedCopy);
  // The source belongs to the clip that is being overwritten, so clearing the clip first would
  // destroy what is to be copied.
  nestedCopy.CopyFrom(nestedCopy.subClips[0].get());
  EXPECT_EQ(nestedCopy.subClips.size(), 2u);
}

TEST(Clip, FramesSharingAStoreReleaseItOnceWithTheLast) {
  OBitmap outside(4, 4);
  {
    OClip clip;
    clip.AddFrame(std::make_unique<OBitmap>(&outside));
    clip.AddFrame(std::make_unique<OBitmap>(&outside));
    OClip copy(clip);
    // Five bitmaps use the store: the outside one, two frames and their two copies. Leaving out
    // the first gives 4.
    EXPECT_EQ(outside.store->shareCount, 4);
  }
  EXPECT_EQ(outside.store->shareCount, 0);
  // Reading a pixel after both clips are gone shows that the store outlived their frames, since
  // the outside bitmap still holds it.
  EXPECT_EQ(outside.Row(3)[0], 0xFF);
}

}  // namespace
}  // namespace charveil

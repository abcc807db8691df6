// OClip: frame and sub-clip lists, frame selection and the frame actions of Tick.
#include "clip/clip.h"

#include <algorithm>
#include <limits>

namespace charveil {

namespace {

// Tick arithmetic is done in 64 bits and pinned to the int32 range, so that
// extreme elapsed times cannot overflow the counters.
std::int32_t Saturate(std::int64_t value) {
  // The clamp must happen before the cast: 2147483647 + 100 stays 2147483647 instead of wrapping
  // to a negative count.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool InRange(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

}  // namespace

OClip::OClip() { Reset(); }

// The key is taken over here because neither Reset nor CopyFrom touches it. During construction
// the CopyFrom call runs OClip's own version, even if a derived class overrides it.
OClip::OClip(const OClip& other) : key(other.key) {
  Reset();
  CopyFrom(&other);
}

OClip::~OClip() { Clear(); }

void OClip::Clear() {
  while (!subClips.empty()) subClips.pop_back();
  while (!frames.empty()) frames.pop_back();
  // It may point at a frame just destroyed. The counts and indexes keep their old values, which is
  // why AddFrame, AddSubClip and CopyFrom call Reset next.
  shownFrame = nullptr;
}

void OClip::Reset() {
  width = 0;
  height = 0;
  x = 0.0;
  y = 0.0;
  currentFrame = 0;
  frameCount = 0;
  currentSubClip = 0;
  subClipCount = 0;
  stopped = false;
  parent = nullptr;
  shownFrame = nullptr;
  life = -1;
  boundsCheck = false;
  frameChangedCallback = nullptr;
  boundsLeft = -1;
  boundsRight = -1;
  boundsTop = -1;
  boundsBottom = -1;
  framePeriod = 100;
  elapsed = 0;
}

OClip* OClip::AddFrame(std::unique_ptr<OBitmap> bitmap) {
  // Changing from sub-clips to frames starts the clip over, including its position, bounds,
  // callback and parent link.
  if (!subClips.empty()) {
    Clear();
    Reset();
  }
  if (bitmap == nullptr) return this;
  width = std::max(width, bitmap->width());
  height = std::max(height, bitmap->height());
  frames.push_back(std::move(bitmap));
  frameCount = static_cast<std::int32_t>(frames.size());
  // Adding a frame shows the first one again, here and in the parent.
  shownFrame = frames.front().get();
  if (parent != nullptr) {
    parent->width = std::max(parent->width, width);
    parent->height = std::max(parent->height, height);
    parent->shownFrame = shownFrame;
  }
  return this;
}

OClip* OClip::AddSubClip() {
  if (!frames.empty()) {
    Clear();
    Reset();
  }
  auto clip = std::make_unique<OClip>();
  clip->parent = this;
  subClips.push_back(std::move(clip));
  subClipCount = static_cast<std::int32_t>(subClips.size());
  // The list holds pointers, so this address stays valid when later sub-clips make the vector
  // grow, until the sub-clip is destroyed.
  return subClips.back().get();
}

void OClip::SetFrameAction(std::int32_t action, std::int32_t arg1, std::int32_t arg2, std::int32_t frameIndex,
                           std::int32_t subClipIndex) {
  if (!frames.empty()) {
    // An index out of range means the last frame, so -1 addresses the one just added. SelectFrame
    // differs: it falls back to the first.
    if (!InRange(frameIndex, frames.size())) frameIndex = static_cast<std::int32_t>(frames.size()) - 1;
    OBitmap& frame = *frames[static_cast<std::size_t>(frameIndex)];
    frame.frameAction = action;
    frame.frameActionArg1 = arg1;
    frame.frameActionArg2 = arg2;
  } else if (!subClips.empty()) {
    subClipCount = static_cast<std::int32_t>(subClips.size());
    const std::int32_t target = InRange(subClipIndex, subClips.size()) ? subClipIndex : 0;
    // The sub-clip gets the index as given, not as mapped here: a sub-clip
    // that has sub-clips of its own maps it against its own count.
    subClips[static_cast<std::size_t>(target)]->SetFrameAction(action, arg1, arg2, frameIndex, subClipIndex);
  }
}

void OClip::NotifyFrameChanged() {
  OnFrameChanged();
  if (frameChangedCallback != nullptr) frameChangedCallback(this);
}

void OClip::SelectFrame(std::int32_t frameIndex, std::int32_t subClipIndex) {
  if (!frames.empty()) {
    elapsed = 0;
    // The fallback to 0 is what makes playback loop: with three frames, AdvanceFrame goes from 2
    // to 3, which becomes 0.
    currentFrame = InRange(frameIndex, frames.size()) ? frameIndex : 0;
    // Handlers of this clip see the new currentFrame but still the previous shownFrame; the
    // parent's handlers below run after its shownFrame is set.
    NotifyFrameChanged();
    shownFrame = frames[static_cast<std::size_t>(currentFrame)].get();
    if (parent != nullptr) {
      parent->shownFrame = shownFrame;
      parent->NotifyFrameChanged();
    }
  } else if (!subClips.empty()) {
    subClipCount = static_cast<std::int32_t>(subClips.size());
    if (subClipIndex != -1) currentSubClip = InRange(subClipIndex, subClips.size()) ? subClipIndex : 0;
    // Only a cleared-but-not-reset clip can hold a stale index; fall back to the first.
    if (!InRange(currentSubClip, subClips.size())) currentSubClip = 0;
    OClip& sub = *subClips[static_cast<std::size_t>(currentSubClip)];
    frameCount = sub.frameCount;
    // When the sub-clip has frames, this call already sets our shownFrame and notifies us, while
    // our currentFrame is still the old one. The second notification below follows once the index
    // has been copied.
    sub.SelectFrame(frameIndex, -1);
    currentFrame = sub.currentFrame;
    NotifyFrameChanged();
  }
}

void OClip::AdvanceFrame() {
  // A clip with a single frame is not selected again, so it sends no repeated change
  // notifications.
  if (stopped || frameCount <= 1) return;
  ++currentFrame;
  SelectFrame(currentFrame, -1);
}

void OClip::Tick(std::int32_t elapsedMs) {
  // Only a positive life counts down, so -1 keeps meaning no countdown. A life of 30 with 50 ms
  // elapsed ends at 0, not below.
  if (life > 0) life = std::max(0, Saturate(std::int64_t{life} - elapsedMs));
  if (frames.empty()) {
    // Time reaches only the current sub-clip; the others stand still until selected.
    if (InRange(currentSubClip, subClips.size())) subClips[static_cast<std::size_t>(currentSubClip)]->Tick(elapsedMs);
    return;
  }
  // One edge past the bounds is enough, while touching is allowed: with boundsRight 640 and width
  // 100, x = 540 stays and 541 expires. An action that is due still runs in this tick.
  if (boundsCheck && (boundsLeft > x || boundsTop > y || boundsRight < x + width || boundsBottom < y + height)) {
    life = 0;
    OnExpire();
  }
  elapsed = Saturate(std::int64_t{elapsed} + elapsedMs);
  // At most one action runs per tick, and the surplus is dropped at the end: 250 ms with a period
  // of 100 gives one action, not two.
  if (elapsed < framePeriod) return;
  // The stopped flag is shared with the parent: read before the action and written back after it,
  // so stopping either one holds for both.
  if (parent != nullptr) stopped = parent->stopped;

  if (!InRange(currentFrame, frames.size())) currentFrame = 0;
  const OBitmap& frame = *frames[static_cast<std::size_t>(currentFrame)];
  const std::int32_t arg1 = frame.frameActionArg1;
  const std::int32_t arg2 = frame.frameActionArg2;
  // AddSubClip makes plain OClips, whose handlers do nothing, so expiry and events go to the
  // parent, where a derived class can react.
  OClip* owner = parent != nullptr ? parent : this;
  switch (frame.frameAction) {
    case FrameAdvance:
      AdvanceFrame();
      break;
    case FrameStop:
      stopped = true;
      break;
    case FrameExpire:
      owner->life = 0;
      owner->OnExpire();
      break;
    case FrameJump:
      if (stopped) break;
      // arg2 names a sub-clip of the parent, and -1 stays within this clip. In a sub-clip, arg1 =
      // 0 with arg2 = 2 shows the first frame of the parent's third sub-clip.
      if (parent != nullptr && arg2 != -1) {
        parent->SelectFrame(arg1, arg2);
      } else {
        SelectFrame(arg1, -1);
      }
      break;
    case FrameJumpStop:
      // Here 1000, not -1, keeps the jump in this clip; -1 goes to the parent, which keeps its
      // current sub-clip. Unlike FrameJump, this runs even when already stopped.
      if (parent != nullptr && arg2 != 1000) {
        parent->SelectFrame(arg1, arg2);
      } else {
        SelectFrame(arg1, -1);
      }
      stopped = true;
      break;
    case FrameNotify:
      owner->OnFrameEvent(arg1, arg2);
      AdvanceFrame();
      break;
    default:
      break;
  }

  if (parent != nullptr) parent->stopped = stopped;
  elapsed = 0;
}

bool OClip::Holds(const OClip* candidate) const {
  if (candidate == this) return true;
  return std::any_of(subClips.begin(), subClips.end(), [&](const auto& sub) { return sub->Holds(candidate); });
}

void OClip::CopyFrom(const OClip* other) {
  // A source holding both lists breaks the either-or rule and is refused before anything here is
  // changed.
  if (other == nullptr || (!other->frames.empty() && !other->subClips.empty())) return;
  // Clearing would destroy the source itself.
  if (Holds(other)) return;
  Clear();
  // Also clears our own parent link, so a caller that copies into a sub-clip has to set it again.
  Reset();
  width = other->width;
  height = other->height;
  for (const auto& source : other->frames) {
    auto frame = std::make_unique<OBitmap>(source.get());
    frame->frameAction = source->frameAction;
    frame->frameActionArg1 = source->frameActionArg1;
    frame->frameActionArg2 = source->frameActionArg2;
    frames.push_back(std::move(frame));
  }
  frameCount = static_cast<std::int32_t>(frames.size());
  if (!frames.empty()) shownFrame = frames.front().get();
  for (const auto& source : other->subClips) {
    // The copy constructor comes back to CopyFrom, so nested sub-clips are copied to any depth,
    // each with its key. The copy starts without a parent, hence the next line.
    auto clip = std::make_unique<OClip>(*source);
    clip->parent = this;
    subClips.push_back(std::move(clip));
  }
  subClipCount = static_cast<std::int32_t>(subClips.size());
  // A clip made of sub-clips takes its frame count and first picture from the first one, matching
  // the currentSubClip of 0 that Reset left.
  if (frameCount == 0 && !subClips.empty()) {
    frameCount = subClips.front()->frameCount;
    if (frameCount != 0) shownFrame = subClips.front()->FirstFrame();
  }
}

OBitmap* OClip::FirstFrame() const { return frames.empty() ? nullptr : frames.front().get(); }

}  // namespace charveil

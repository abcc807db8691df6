// OClip: an animated image made of frames, or of sub-clips that each hold frames.
//
// A clip holds either an ordered list of frames (owned OBitmaps, which may
// share pixel stores) or an ordered list of sub-clips, never both. Each frame
// carries its offset and a frame action that Tick carries out when the frame's
// time is up. Clip files are read by Load (clip_loader.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clip/clip_key.h"
#include "imaging/bitmap.h"

namespace charveil {

// Frame action codes as clip files store them.
enum FrameAction : std::int32_t {
  FrameAdvance = 0,
  FrameStop = 1,
  FrameExpire = 2,
  FrameJump = 3,
  FrameJumpStop = 4,
  FrameNotify = 5,
};

class OClip {
 public:
  using FrameChangedCallback = void (*)(OClip* clip);

  std::int32_t width = 0;
  std::int32_t height = 0;
  double x = 0.0;
  double y = 0.0;
  std::int32_t currentFrame = 0;
  std::int32_t frameCount = 0;
  std::int32_t currentSubClip = 0;
  std::int32_t subClipCount = 0;
  bool stopped = false;
  std::vector<std::unique_ptr<OBitmap>> frames;
  std::vector<std::unique_ptr<OClip>> subClips;
  OClip* parent = nullptr;        // not owned
  OBitmap* shownFrame = nullptr;  // a frame of this clip or of a sub-clip; not owned
  std::int32_t life = -1;         // ms; 0 expired, -1 no countdown
  bool boundsCheck = false;
  FrameChangedCallback frameChangedCallback = nullptr;
  std::int32_t boundsLeft = -1;
  std::int32_t boundsRight = -1;
  std::int32_t boundsTop = -1;
  std::int32_t boundsBottom = -1;
  std::int32_t framePeriod = 100;  // ms between frame actions
  std::int32_t elapsed = 0;        // ms accumulated towards the next action
  // The payload key Load deciphers with; Reset leaves it alone.
  ClipKey key = ClipKey::Default();

  OClip();
  OClip(const OClip& other);
  OClip& operator=(const OClip&) = delete;

  // Virtual slots, in this order.
  virtual ~OClip();
  virtual bool Load(const std::filesystem::path& fileName);
  virtual void CopyFrom(const OClip* other);
  virtual void ReservedHook1() {}
  virtual void ReservedHook2() {}
  virtual void OnFrameEvent(std::int32_t /*arg1*/, std::int32_t /*arg2*/) {}
  virtual void OnExpire() {}
  virtual void Tick(std::int32_t elapsedMs);
  virtual void OnFrameChanged() {}

  // Destroys the sub-clips, then the frames, each list from its end.
  void Clear();
  // Puts every field back to its initial value; the lists are left alone.
  void Reset();
  // Takes ownership of bitmap (null only enforces the frames/sub-clips
  // exclusion). Returns this clip.
  OClip* AddFrame(std::unique_ptr<OBitmap> bitmap);
  // A new, empty sub-clip owned by this clip.
  OClip* AddSubClip();
  void SetFrameAction(std::int32_t action, std::int32_t arg1, std::int32_t arg2, std::int32_t frameIndex,
                      std::int32_t subClipIndex);
  // subClipIndex -1 keeps the current sub-clip.
  void SelectFrame(std::int32_t frameIndex, std::int32_t subClipIndex);
  OBitmap* FirstFrame() const;

 private:
  void NotifyFrameChanged();
  void AdvanceFrame();
  // Whether candidate is this clip or lies anywhere in its sub-clip tree.
  bool Holds(const OClip* candidate) const;
};

}  // namespace charveil

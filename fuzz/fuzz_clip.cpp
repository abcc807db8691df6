// Clip files: loading, then compositing the first frame.
#include "clip/clip.h"
#include "file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  charveil::fuzzing::FileInput input(data, size);
  charveil::OClip clip;
  clip.Load(input.path());
  // Load's result is not checked; a null frame skips the drawing.
  if (charveil::OBitmap* frame = clip.FirstFrame()) {
    charveil::OBitmap target;
    target.Allocate(64, 64, 0);
    // Starts left of the target, so the frame must be clipped.
    target.Draw(frame, -3, 5);
  }
  return 0;
}

/*
 * Gathers drawing operations and the area they cover into a PictureBackend, then hands both over
 * as a Picture. The canvas writes into the recording, so it is always ended first.
 */
#include "engine/picture.h"

#include <algorithm>

#include "paint_backend.h"

namespace engine {

void PictureBackend::AddBounds(const D2D1_RECT_F& rect) {
  // Empty rectangles and NaN edges fail this test and leave the bounds alone.
  if (!(rect.right > rect.left && rect.bottom > rect.top)) return;
  const Rect added = Rect::FromLTRB(rect.left, rect.top, rect.right, rect.bottom);
  if (!has_bounds) {
    // The first rectangle replaces the default bounds instead of being joined with them.
    bounds = added;
    has_bounds = true;
    return;
  }
  bounds = Rect::FromLTRB(std::min(bounds.left, added.left), std::min(bounds.top, added.top),
                          std::max(bounds.Right(), added.Right()), std::max(bounds.Bottom(), added.Bottom()));
}

// The canvas records in logical pixels unscaled: the target's scale applies when the operations are replayed.
PictureRecorder::PictureRecorder(Size logical_size, double device_pixel_ratio)
    : recording_(std::make_unique<PictureBackend>()) {
  canvas_.emplace(CanvasBackend::ForRecording(*recording_, logical_size), logical_size, device_pixel_ratio);
}

PictureRecorder::~PictureRecorder() = default;

Picture PictureRecorder::Finish() {
  // The recording must outlive its canvas.
  canvas_.reset();
  const Rect bounds = recording_->bounds;
  return Picture(std::move(recording_), bounds);
}

}  // namespace engine

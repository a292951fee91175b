#include "engine/picture.h"

#include "paint_backend.h"

namespace engine {

// The canvas draws in logical pixels unscaled: the pixel ratio is applied when the recording is replayed.
PictureRecorder::PictureRecorder(Size logical_size, double device_pixel_ratio)
    : recording_(std::make_unique<PictureBackend>(
          CairoSurface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)))) {
  canvas_.emplace(CanvasBackend::ForRecording(recording_->Surface()), logical_size, device_pixel_ratio);
}

PictureRecorder::~PictureRecorder() = default;

Picture PictureRecorder::Finish() {
  canvas_.reset();
  double x, y, width, height;
  cairo_recording_surface_ink_extents(recording_->Surface(), &x, &y, &width, &height);
  return Picture(std::move(recording_), {x, y, width, height});
}

}  // namespace engine

#include "engine/picture.h"

namespace engine {

PictureRecorder::PictureRecorder(Size logical_size, double device_pixel_ratio)
    : surface_(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr)) {
  canvas_.emplace(Canvas::ForRecording(surface_.get(), logical_size, device_pixel_ratio));
}

Picture PictureRecorder::Finish() {
  canvas_.reset();
  double x, y, width, height;
  cairo_recording_surface_ink_extents(surface_.get(), &x, &y, &width, &height);
  return Picture(std::move(surface_), {x, y, width, height});
}

}  // namespace engine

#pragma once

#include <optional>

#include "engine/canvas.h"
#include "engine/handles.h"

namespace engine {

// Recorded drawing commands, replayed as vectors at whatever scale the target canvas has.
class Picture {
 public:
  cairo_surface_t* Surface() const { return surface_.get(); }
  // What the drawing covers, in its own coordinates; replay touches nothing outside it.
  const Rect& Bounds() const { return bounds_; }

 private:
  Picture(CairoSurface surface, Rect bounds) : surface_(std::move(surface)), bounds_(bounds) {}
  friend class PictureRecorder;

  CairoSurface surface_;
  Rect bounds_;
};

// Records what is drawn on its canvas, in logical pixels and without bounds, so drawing outside
// `logical_size` is kept too.
class PictureRecorder {
 public:
  // The canvas reports `logical_size` and the pixel ratio of the target, for painters that align
  // to device pixels.
  explicit PictureRecorder(Size logical_size, double device_pixel_ratio = 1.0);

  Canvas& GetCanvas() { return *canvas_; }
  // Ends the recording; the recorder is spent.
  Picture Finish();

 private:
  CairoSurface surface_;
  std::optional<Canvas> canvas_;
};

}  // namespace engine

#pragma once

#include <memory>
#include <optional>

#include "engine/canvas.h"

namespace engine {

// The recording as the paint backend keeps it.
class PictureBackend;

// Recorded drawing commands, replayed as vectors at whatever scale the target canvas has.
class Picture {
 public:
  Picture(std::unique_ptr<PictureBackend> backend, Rect bounds);
  ~Picture();
  Picture(Picture&&) noexcept;
  Picture& operator=(Picture&&) noexcept;

  // What the drawing covers, in its own coordinates; replay touches nothing outside it.
  const Rect& Bounds() const { return bounds_; }
  // For the canvas that replays it.
  PictureBackend& Backend() const { return *backend_; }

 private:
  std::unique_ptr<PictureBackend> backend_;
  Rect bounds_;
};

// Records what is drawn on its canvas, in logical pixels and without bounds, so drawing outside
// `logical_size` is kept too.
class PictureRecorder {
 public:
  // The canvas reports `logical_size` and the pixel ratio of the target, for painters that align
  // to device pixels.
  explicit PictureRecorder(Size logical_size, double device_pixel_ratio = 1.0);
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

  Canvas& GetCanvas() { return *canvas_; }
  // Ends the recording; the recorder is spent.
  Picture Finish();

 private:
  std::unique_ptr<PictureBackend> recording_;
  std::optional<Canvas> canvas_;
};

}  // namespace engine

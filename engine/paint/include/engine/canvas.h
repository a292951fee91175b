#pragma once

#include <memory>
#include <vector>

#include "engine/color.h"
#include "engine/geometry.h"
#include "engine/image.h"
#include "engine/path.h"

namespace engine {

class Picture;
// What draws: cairo on Linux, Direct2D on Windows; only the paint layer's own files see inside.
class CanvasBackend;

enum class PaintStyle { kFill, kStroke };
enum class StrokeCap { kButt, kRound, kSquare };
enum class StrokeJoin { kMiter, kRound, kBevel };

// How a shape is drawn.
struct Paint {
  Color color{0xFF000000};
  PaintStyle style = PaintStyle::kFill;
  double stroke_width = 1.0;
  StrokeCap cap = StrokeCap::kButt;
  StrokeJoin join = StrokeJoin::kMiter;
  bool anti_alias = true;
};

// Draws on an image in logical pixels: the image has width x height physical pixels and the
// canvas scales by the device pixel ratio. Everything blends source-over.
class Canvas {
 public:
  // The image must outlive the canvas.
  explicit Canvas(Image& image, double device_pixel_ratio = 1.0);
  // A canvas over a backend the paint layer made (a recording): it reports the given size and ratio
  // but applies no scale of its own.
  Canvas(std::unique_ptr<CanvasBackend> backend, Size logical_size, double device_pixel_ratio);
  ~Canvas();
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;

  double DevicePixelRatio() const { return device_pixel_ratio_; }
  // The image size in logical pixels.
  Size LogicalSize() const { return logical_size_; }

  // Save and SaveLayer push onto one stack; Restore pops whichever is on top, compositing a layer
  // with its opacity. Restore on an empty stack does nothing.
  void Save();
  // Draws what follows into a layer that is blended as a whole with the given opacity, so
  // overlapping shapes inside it do not show through each other.
  void SaveLayer(double opacity);
  void Restore();
  // Number of open saves and layers.
  size_t SaveCount() const { return saves_.size(); }

  void Translate(Offset offset);
  void Scale(double sx, double sy);
  void ClipRect(const Rect& rect);
  void ClipRRect(const RRect& rrect);

  // Replaces every pixel within the clip, ignoring the colour underneath.
  void Clear(Color color);
  void DrawRect(const Rect& rect, const Paint& paint);
  void DrawRRect(const RRect& rrect, const Paint& paint);
  void DrawPath(const Path& path, const Paint& paint);
  // Always stroked, whatever paint.style says.
  void DrawLine(Point from, Point to, const Paint& paint);
  // Replays a recording with its origin at `offset`.
  void DrawPicture(const Picture& picture, Offset offset);

  // For the paint layer's text and pictures, which draw through the same backend.
  CanvasBackend& Backend() const { return *backend_; }

 private:
  std::unique_ptr<CanvasBackend> backend_;
  double device_pixel_ratio_;
  Size logical_size_;
  // Per open save: the layer opacity, or a negative value for a plain save.
  std::vector<double> saves_;
};

// Save on construction, Restore on destruction.
class CanvasSave {
 public:
  explicit CanvasSave(Canvas& canvas) : canvas_(canvas) { canvas_.Save(); }
  ~CanvasSave() { canvas_.Restore(); }
  CanvasSave(const CanvasSave&) = delete;
  CanvasSave& operator=(const CanvasSave&) = delete;

 private:
  Canvas& canvas_;
};

// A group opacity for a scope. Opaque groups need no layer, so none is opened for opacity >= 1.
class CanvasLayer {
 public:
  CanvasLayer(Canvas& canvas, double opacity) : canvas_(opacity < 1.0 ? &canvas : nullptr) {
    if (canvas_) canvas_->SaveLayer(opacity);
  }
  ~CanvasLayer() {
    if (canvas_) canvas_->Restore();
  }
  CanvasLayer(const CanvasLayer&) = delete;
  CanvasLayer& operator=(const CanvasLayer&) = delete;

  bool IsOpen() const { return canvas_ != nullptr; }

 private:
  Canvas* canvas_;
};

}  // namespace engine

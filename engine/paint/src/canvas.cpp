/*
 * Forwards drawing calls to a platform backend and keeps what needs no platform code: a usable
 * pixel ratio, the logical size and a stack that tells plain saves from layers. Both kinds of save
 * push onto that stack, and Restore pops it to choose the matching backend call. Rounded
 * rectangles and lines reach the backend as paths.
 */
#include "engine/canvas.h"

#include <algorithm>

#include "engine/picture.h"
#include "paint_backend_contract.h"

namespace engine {
namespace {

// Layer opacities are clamped to 0..1, so -1 cannot be mistaken for one.
constexpr double kPlainSave = -1.0;

// Zero, negative and NaN ratios all fail the comparison and become 1, so the ratio can be divided
// by.
double ValidRatio(double device_pixel_ratio) { return device_pixel_ratio > 0.0 ? device_pixel_ratio : 1.0; }

}  // namespace

Canvas::Canvas(Image& image, double device_pixel_ratio)
    : device_pixel_ratio_(ValidRatio(device_pixel_ratio)),
      logical_size_{image.Width() / device_pixel_ratio_, image.Height() / device_pixel_ratio_} {
  backend_ = CanvasBackend::ForImage(image, device_pixel_ratio_);
}

Canvas::Canvas(std::unique_ptr<CanvasBackend> backend, Size logical_size, double device_pixel_ratio)
    : backend_(std::move(backend)), device_pixel_ratio_(ValidRatio(device_pixel_ratio)), logical_size_(logical_size) {}

Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

void Canvas::Save() {
  backend_->Save();
  saves_.push_back(kPlainSave);
}

void Canvas::SaveLayer(double opacity) {
  backend_->SaveLayer();
  saves_.push_back(std::clamp(opacity, 0.0, 1.0));
}

void Canvas::Restore() {
  // An unmatched Restore stops here, before the backend's own stack is touched.
  if (saves_.empty()) return;
  const double opacity = saves_.back();
  saves_.pop_back();
  if (opacity == kPlainSave) {
    backend_->Restore();
  } else {
    backend_->RestoreLayer(opacity);
  }
}

void Canvas::Translate(Offset offset) { backend_->Translate(offset); }

void Canvas::Scale(double sx, double sy) { backend_->Scale(sx, sy); }

void Canvas::ClipRect(const Rect& rect) { backend_->ClipRect(rect); }

void Canvas::ClipRRect(const RRect& rrect) {
  Path path;
  path.AddRRect(rrect);
  backend_->ClipPath(path);
}

void Canvas::Clear(Color color) { backend_->Clear(color); }

void Canvas::DrawRect(const Rect& rect, const Paint& paint) { backend_->DrawRect(rect, paint); }

void Canvas::DrawRRect(const RRect& rrect, const Paint& paint) {
  Path path;
  path.AddRRect(rrect);
  backend_->DrawPath(path, paint);
}

void Canvas::DrawPath(const Path& path, const Paint& paint) { backend_->DrawPath(path, paint); }

void Canvas::DrawLine(Point from, Point to, const Paint& paint) {
  Paint stroke = paint;
  // A single segment encloses no area to fill, so the copy is stroked whatever style the caller
  // set.
  stroke.style = PaintStyle::kStroke;
  Path path;
  path.MoveTo(from);
  path.LineTo(to);
  backend_->DrawPath(path, stroke);
}

void Canvas::DrawPicture(const Picture& picture, Offset offset) {
  if (picture.Bounds().IsEmpty()) return;
  backend_->DrawPicture(picture, offset);
}

}  // namespace engine

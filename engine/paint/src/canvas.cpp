#include "engine/canvas.h"

#include <algorithm>

#include "engine/picture.h"

namespace engine {
namespace {

constexpr double kPlainSave = -1.0;

cairo_line_cap_t ToCairo(StrokeCap cap) {
  switch (cap) {
    case StrokeCap::kButt: return CAIRO_LINE_CAP_BUTT;
    case StrokeCap::kRound: return CAIRO_LINE_CAP_ROUND;
    case StrokeCap::kSquare: return CAIRO_LINE_CAP_SQUARE;
  }
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t ToCairo(StrokeJoin join) {
  switch (join) {
    case StrokeJoin::kMiter: return CAIRO_LINE_JOIN_MITER;
    case StrokeJoin::kRound: return CAIRO_LINE_JOIN_ROUND;
    case StrokeJoin::kBevel: return CAIRO_LINE_JOIN_BEVEL;
  }
  return CAIRO_LINE_JOIN_MITER;
}

void SetSourceColor(cairo_t* cr, Color color) {
  cairo_set_source_rgba(cr, color.Red() / 255.0, color.Green() / 255.0, color.Blue() / 255.0, color.Alpha());
}

}  // namespace

Canvas::Canvas(Image& image, double device_pixel_ratio)
    : cr_(cairo_create(image.Surface())),
      device_pixel_ratio_(device_pixel_ratio > 0.0 ? device_pixel_ratio : 1.0),
      logical_size_{image.Width() / device_pixel_ratio_, image.Height() / device_pixel_ratio_} {
  cairo_scale(cr_.get(), device_pixel_ratio_, device_pixel_ratio_);
}

Canvas::Canvas(cairo_t* cr, double device_pixel_ratio, Size logical_size)
    : cr_(cr), device_pixel_ratio_(device_pixel_ratio > 0.0 ? device_pixel_ratio : 1.0), logical_size_(logical_size) {}

Canvas Canvas::ForRecording(cairo_surface_t* recording, Size logical_size, double device_pixel_ratio) {
  return Canvas(cairo_create(recording), device_pixel_ratio, logical_size);
}

void Canvas::Save() {
  cairo_save(cr_.get());
  saves_.push_back(kPlainSave);
}

void Canvas::SaveLayer(double opacity) {
  cairo_push_group(cr_.get());
  saves_.push_back(std::clamp(opacity, 0.0, 1.0));
}

void Canvas::Restore() {
  if (saves_.empty()) return;
  const double opacity = saves_.back();
  saves_.pop_back();
  if (opacity == kPlainSave) {
    cairo_restore(cr_.get());
    return;
  }
  cairo_pop_group_to_source(cr_.get());
  cairo_paint_with_alpha(cr_.get(), opacity);
}

void Canvas::Translate(Offset offset) { cairo_translate(cr_.get(), offset.dx, offset.dy); }

void Canvas::Scale(double sx, double sy) { cairo_scale(cr_.get(), sx, sy); }

void Canvas::ClipRect(const Rect& rect) {
  cairo_rectangle(cr_.get(), rect.left, rect.top, rect.width, rect.height);
  cairo_clip(cr_.get());
}

void Canvas::ClipRRect(const RRect& rrect) {
  Path path;
  path.AddRRect(rrect);
  SetPath(path);
  cairo_clip(cr_.get());
}

void Canvas::Clear(Color color) {
  cairo_save(cr_.get());
  cairo_set_operator(cr_.get(), CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr_.get(), color);
  cairo_paint(cr_.get());
  cairo_restore(cr_.get());
}

void Canvas::DrawRect(const Rect& rect, const Paint& paint) {
  cairo_new_path(cr_.get());
  cairo_rectangle(cr_.get(), rect.left, rect.top, rect.width, rect.height);
  FillOrStroke(paint);
}

void Canvas::DrawRRect(const RRect& rrect, const Paint& paint) {
  Path path;
  path.AddRRect(rrect);
  DrawPath(path, paint);
}

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  SetPath(path);
  FillOrStroke(paint);
}

void Canvas::DrawLine(Point from, Point to, const Paint& paint) {
  Paint stroke = paint;
  stroke.style = PaintStyle::kStroke;
  cairo_new_path(cr_.get());
  cairo_move_to(cr_.get(), from.x, from.y);
  cairo_line_to(cr_.get(), to.x, to.y);
  FillOrStroke(stroke);
}

// Clipped to what the picture covers: an unbounded recording is otherwise replayed through a scratch
// image as large as the whole clip. Cairo measures the cover in whole recording units, which at a
// fractional pixel ratio can cut anti-aliased edges, hence the margin.
void Canvas::DrawPicture(const Picture& picture, Offset offset) {
  if (picture.Bounds().IsEmpty()) return;
  const Rect bounds = picture.Bounds().Translated(offset).Inflated(1);
  cairo_save(cr_.get());
  cairo_rectangle(cr_.get(), bounds.left, bounds.top, bounds.width, bounds.height);
  cairo_clip(cr_.get());
  cairo_set_operator(cr_.get(), CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr_.get(), picture.Surface(), offset.dx, offset.dy);
  cairo_paint(cr_.get());
  cairo_restore(cr_.get());
}

void Canvas::SetPath(const Path& path) {
  cairo_t* cr = cr_.get();
  cairo_new_path(cr);
  for (const PathCommand& c : path.Commands()) {
    const auto& p = c.points;
    switch (c.verb) {
      case PathVerb::kMove: cairo_move_to(cr, p[0].x, p[0].y); break;
      case PathVerb::kLine: cairo_line_to(cr, p[0].x, p[0].y); break;
      case PathVerb::kCubic: cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
      case PathVerb::kClose: cairo_close_path(cr); break;
    }
  }
}

void Canvas::Apply(const Paint& paint) {
  cairo_t* cr = cr_.get();
  SetSourceColor(cr, paint.color);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, paint.stroke_width);
  cairo_set_line_cap(cr, ToCairo(paint.cap));
  cairo_set_line_join(cr, ToCairo(paint.join));
}

// The paint's settings last for this one shape only, so clips see cairo's defaults.
void Canvas::FillOrStroke(const Paint& paint) {
  cairo_save(cr_.get());
  Apply(paint);
  if (paint.style == PaintStyle::kStroke) {
    cairo_stroke(cr_.get());
  } else {
    cairo_fill(cr_.get());
  }
  cairo_restore(cr_.get());
}

}  // namespace engine

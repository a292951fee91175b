/*
 * Turns drawing calls into cairo calls on one context, whose matrix, clip and save stack carry
 * over from call to call. The context draws into an image, scaled so that callers work in logical
 * pixels, or into a recording surface, left unscaled. A shape first becomes the context's current
 * path, which a clip, fill or stroke then consumes. Pictures are painted back as a source surface
 * under the target's own matrix.
 */
#include "engine/picture.h"
#include "paint_backend.h"

namespace engine {
namespace {

// The return after the switch serves a value outside the enumeration, with cairo's own default
// cap.
cairo_line_cap_t ToCairo(StrokeCap cap) {
  switch (cap) {
    case StrokeCap::kButt:
      return CAIRO_LINE_CAP_BUTT;
    case StrokeCap::kRound:
      return CAIRO_LINE_CAP_ROUND;
    case StrokeCap::kSquare:
      return CAIRO_LINE_CAP_SQUARE;
  }
  return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t ToCairo(StrokeJoin join) {
  switch (join) {
    case StrokeJoin::kMiter:
      return CAIRO_LINE_JOIN_MITER;
    case StrokeJoin::kRound:
      return CAIRO_LINE_JOIN_ROUND;
    case StrokeJoin::kBevel:
      return CAIRO_LINE_JOIN_BEVEL;
  }
  return CAIRO_LINE_JOIN_MITER;
}

// Cairo takes straight components and premultiplies them itself, so the colour passes through as
// it is, its alpha not rounded to 8 bits.
void SetSourceColor(cairo_t* cr, Color color) {
  cairo_set_source_rgba(cr, color.Red() / 255.0, color.Green() / 255.0, color.Blue() / 255.0, color.Alpha());
}

}  // namespace

std::unique_ptr<CanvasBackend> CanvasBackend::ForImage(Image& image, double device_pixel_ratio) {
  auto backend = std::make_unique<CanvasBackend>(cairo_create(image.Backend().Surface()));
  // With a ratio of 2, a rectangle 10 wide covers 20 image pixels.
  cairo_scale(backend->Cairo(), device_pixel_ratio, device_pixel_ratio);
  return backend;
}

std::unique_ptr<CanvasBackend> CanvasBackend::ForRecording(cairo_surface_t* recording) {
  return std::make_unique<CanvasBackend>(cairo_create(recording));
}

// Popping the group also brings back the matrix and clip from before SaveLayer, so the layer is
// composited under those, once and as a whole: overlapping shapes inside it don't show through
// each other at half opacity.
void CanvasBackend::RestoreLayer(double opacity) {
  cairo_pop_group_to_source(cr_.get());
  cairo_paint_with_alpha(cr_.get(), opacity);
}

void CanvasBackend::ClipRect(const Rect& rect) {
  cairo_rectangle(cr_.get(), rect.left, rect.top, rect.width, rect.height);
  // Intersects with the clip already set, so a clip can only shrink until the matching restore.
  cairo_clip(cr_.get());
}

void CanvasBackend::ClipPath(const Path& path) {
  SetPath(path);
  cairo_clip(cr_.get());
}

void CanvasBackend::Clear(Color color) {
  cairo_save(cr_.get());
  // SOURCE replaces the pixels, alpha included; with OVER a transparent colour would leave the old
  // ones standing.
  cairo_set_operator(cr_.get(), CAIRO_OPERATOR_SOURCE);
  SetSourceColor(cr_.get(), color);
  cairo_paint(cr_.get());
  cairo_restore(cr_.get());
}

void CanvasBackend::DrawRect(const Rect& rect, const Paint& paint) {
  cairo_new_path(cr_.get());
  cairo_rectangle(cr_.get(), rect.left, rect.top, rect.width, rect.height);
  FillOrStroke(paint);
}

void CanvasBackend::DrawPath(const Path& path, const Paint& paint) {
  SetPath(path);
  FillOrStroke(paint);
}

// Clipped to what the picture covers: an unbounded recording is otherwise replayed through a scratch
// image as large as the whole clip. Cairo measures the cover in whole recording units, which at a
// fractional pixel ratio can cut anti-aliased edges, hence the margin.
void CanvasBackend::DrawPicture(const Picture& picture, Offset offset) {
  // Bounds of 0,0 10x10 drawn at offset 5,5 give a clip of 4,4 12x12.
  const Rect bounds = picture.Bounds().Translated(offset).Inflated(1);
  cairo_save(cr_.get());
  cairo_rectangle(cr_.get(), bounds.left, bounds.top, bounds.width, bounds.height);
  cairo_clip(cr_.get());
  cairo_set_operator(cr_.get(), CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr_.get(), picture.Backend().Surface(), offset.dx, offset.dy);
  cairo_paint(cr_.get());
  cairo_restore(cr_.get());
}

void CanvasBackend::SetPath(const Path& path) {
  cairo_t* cr = cr_.get();
  cairo_new_path(cr);
  for (const PathCommand& c : path.Commands()) {
    const auto& p = c.points;
    switch (c.verb) {
      case PathVerb::kMove:
        cairo_move_to(cr, p[0].x, p[0].y);
        break;
      case PathVerb::kLine:
        cairo_line_to(cr, p[0].x, p[0].y);
        break;
      case PathVerb::kCubic:
        cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case PathVerb::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

// The paint's settings last for this one shape only, so clips see cairo's defaults.
void CanvasBackend::FillOrStroke(const Paint& paint) {
  cairo_t* cr = cr_.get();
  // Cairo's save does not cover the current path, so the shape the caller built is still there to
  // be drawn.
  cairo_save(cr);
  SetSourceColor(cr, paint.color);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, paint.stroke_width);
  cairo_set_line_cap(cr, ToCairo(paint.cap));
  cairo_set_line_join(cr, ToCairo(paint.join));
  if (paint.style == PaintStyle::kStroke) {
    cairo_stroke(cr_.get());
  } else {
    cairo_fill(cr_.get());
  }
  cairo_restore(cr_.get());
}

}  // namespace engine

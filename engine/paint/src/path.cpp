/*
 * Builds a path as a list of move, line, cubic and close commands. Every contour begins with a
 * move, which PathMeasure relies on when it adds segments to its latest contour.
 */
#include "engine/path.h"

namespace engine {
namespace {

// Control point distance, as a fraction of the radius, for a quarter circle drawn as one cubic.
constexpr double kArcHandle = 0.5522847498307936;

}  // namespace

void Path::MoveTo(Point p) {
  commands_.push_back({PathVerb::kMove, {p}});
  contour_start_ = p;
  contour_open_ = true;
}

void Path::EnsureContour() {
  // Drawing after Close starts a new contour at the closed one's start point.
  if (!contour_open_) MoveTo(contour_start_);
}

void Path::LineTo(Point p) {
  EnsureContour();
  commands_.push_back({PathVerb::kLine, {p}});
}

void Path::CubicTo(Point c1, Point c2, Point end) {
  EnsureContour();
  commands_.push_back({PathVerb::kCubic, {c1, c2, end}});
}

void Path::Close() {
  // A second Close in a row adds nothing.
  if (!contour_open_) return;
  commands_.push_back({PathVerb::kClose, {}});
  contour_open_ = false;
}

void Path::AddRect(const Rect& rect) {
  MoveTo({rect.left, rect.top});
  LineTo({rect.Right(), rect.top});
  LineTo({rect.Right(), rect.Bottom()});
  LineTo({rect.left, rect.Bottom()});
  Close();
}

void Path::AddRRect(const RRect& rrect) {
  const double r = rrect.EffectiveRadius();
  if (r <= 0.0) {
    AddRect(rrect.rect);
    return;
  }
  const Rect& b = rrect.rect;
  // For r = 10, h is about 5.52, so the first corner's handle lies 4.48 short of the right edge.
  // The corners run clockwise from the top left with y pointing down.
  const double h = r * kArcHandle;
  const double l = b.left, t = b.top, rt = b.Right(), bt = b.Bottom();
  MoveTo({l + r, t});
  LineTo({rt - r, t});
  CubicTo({rt - r + h, t}, {rt, t + r - h}, {rt, t + r});
  LineTo({rt, bt - r});
  CubicTo({rt, bt - r + h}, {rt - r + h, bt}, {rt - r, bt});
  LineTo({l + r, bt});
  CubicTo({l + r - h, bt}, {l, bt - r + h}, {l, bt - r});
  LineTo({l, t + r});
  CubicTo({l, t + r - h}, {l + r - h, t}, {l + r, t});
  Close();
}

}  // namespace engine

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/path.h"

namespace engine {
namespace {

// Distances this close to a vertex count as the vertex, so a piece that ends on a corner ends on
// that exact point and not a rounding error before or after it.
constexpr double kSnap = 1e-9;
// Flattening steps per pixel of control polygon, and bounds on their count per cubic.
constexpr double kStepsPerPixel = 4.0;
constexpr int kMinSteps = 16;
constexpr int kMaxSteps = 4096;

using Cubic = std::array<Point, 4>;

Point Lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double Distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

Point Evaluate(const Cubic& c, double t) {
  const Point ab = Lerp(c[0], c[1], t), bc = Lerp(c[1], c[2], t), cd = Lerp(c[2], c[3], t);
  return Lerp(Lerp(ab, bc, t), Lerp(bc, cd, t), t);
}

// The part of the cubic before t (de Casteljau).
Cubic Head(const Cubic& c, double t) {
  const Point ab = Lerp(c[0], c[1], t), bc = Lerp(c[1], c[2], t), cd = Lerp(c[2], c[3], t);
  const Point abc = Lerp(ab, bc, t), bcd = Lerp(bc, cd, t);
  return {c[0], ab, abc, Lerp(abc, bcd, t)};
}

// The part of the cubic from t on.
Cubic Tail(const Cubic& c, double t) {
  const Cubic reversed = Head({c[3], c[2], c[1], c[0]}, 1.0 - t);
  return {reversed[3], reversed[2], reversed[1], reversed[0]};
}

}  // namespace

struct PathMeasure::Segment {
  bool is_cubic = false;
  Cubic points;        // a line uses [0] and [3]
  double start = 0.0;  // distance along the contour where the segment begins
  double length = 0.0;
  // Cubics: arc length from the segment start at parameter i / (size - 1).
  std::vector<double> arc;

  double End() const { return start + length; }

  // Parameter at a distance from the segment start.
  double ParameterAt(double d) const {
    if (d <= kSnap) return 0.0;
    if (d >= length - kSnap) return 1.0;
    if (!is_cubic) return d / length;
    const auto upper = std::upper_bound(arc.begin(), arc.end(), d);
    const auto i = static_cast<size_t>(upper - arc.begin()) - 1;
    const double span = arc[i + 1] - arc[i];
    const double fraction = span > 0.0 ? (d - arc[i]) / span : 0.0;
    return (static_cast<double>(i) + fraction) / static_cast<double>(arc.size() - 1);
  }

  // Exact at the ends, so consecutive pieces meet on the contour's own vertices.
  Point PointAt(double t) const {
    if (t <= 0.0) return points[0];
    if (t >= 1.0) return points[3];
    return is_cubic ? Evaluate(points, t) : Lerp(points[0], points[3], t);
  }

  // Appends this segment between parameters t0 and t1 (t0 < t1) to an open path.
  void AppendPiece(double t0, double t1, Path& out) const {
    const Point end = PointAt(t1);
    if (!is_cubic) {
      out.LineTo(end);
      return;
    }
    const Cubic head = t1 >= 1.0 ? points : Head(points, t1);
    const Cubic piece = t0 <= 0.0 ? head : Tail(head, t0 / t1);
    out.CubicTo(piece[1], piece[2], end);
  }
};

struct PathMeasure::Contour {
  Point start_point;
  std::vector<Segment> segments;
  double length = 0.0;
  bool closed = false;

  void AddLine(Point from, Point to) {
    const double length_of = Distance(from, to);
    if (length_of > 0.0) Add({false, {from, from, to, to}, 0.0, length_of, {}});
  }

  void AddCubic(const Cubic& c) {
    const double polygon = Distance(c[0], c[1]) + Distance(c[1], c[2]) + Distance(c[2], c[3]);
    if (polygon <= 0.0) return;
    const int steps = std::clamp(static_cast<int>(std::ceil(polygon * kStepsPerPixel)), kMinSteps, kMaxSteps);
    Segment segment{true, c, 0.0, 0.0, {}};
    segment.arc.reserve(static_cast<size_t>(steps) + 1);
    segment.arc.push_back(0.0);
    Point previous = c[0];
    for (int i = 1; i <= steps; ++i) {
      const Point p = i == steps ? c[3] : Evaluate(c, static_cast<double>(i) / steps);
      segment.arc.push_back(segment.arc.back() + Distance(previous, p));
      previous = p;
    }
    segment.length = segment.arc.back();
    Add(std::move(segment));
  }

  void Add(Segment segment) {
    segment.start = length;
    length += segment.length;
    segments.push_back(std::move(segment));
  }

  // The first segment ending at or after d; callers keep d within 0..length.
  size_t SegmentEndingAfter(double d) const {
    const auto it = std::find_if(segments.begin(), segments.end(), [d](const Segment& s) { return s.End() >= d; });
    return it == segments.end() ? segments.size() - 1 : static_cast<size_t>(it - segments.begin());
  }
};

PathMeasure::PathMeasure(const Path& path) {
  Point current;
  for (const PathCommand& command : path.Commands()) {
    switch (command.verb) {
      case PathVerb::kMove:
        contours_.push_back({command.points[0], {}, 0.0, false});
        current = command.points[0];
        break;
      case PathVerb::kLine:
        contours_.back().AddLine(current, command.points[0]);
        current = command.points[0];
        break;
      case PathVerb::kCubic:
        contours_.back().AddCubic({current, command.points[0], command.points[1], command.points[2]});
        current = command.points[2];
        break;
      case PathVerb::kClose:
        contours_.back().AddLine(current, contours_.back().start_point);
        contours_.back().closed = true;
        current = contours_.back().start_point;
        break;
    }
  }
}

PathMeasure::~PathMeasure() = default;
PathMeasure::PathMeasure(PathMeasure&&) noexcept = default;
PathMeasure& PathMeasure::operator=(PathMeasure&&) noexcept = default;

size_t PathMeasure::ContourCount() const { return contours_.size(); }

double PathMeasure::Length(size_t contour) const {
  return contour < contours_.size() ? contours_[contour].length : 0.0;
}

bool PathMeasure::IsClosed(size_t contour) const { return contour < contours_.size() && contours_[contour].closed; }

Path PathMeasure::Extract(size_t contour, double start_distance, double end_distance) const {
  Path out;
  if (contour >= contours_.size()) return out;
  const Contour& c = contours_[contour];
  const double start = std::clamp(start_distance, 0.0, c.length);
  const double end = std::clamp(end_distance, 0.0, c.length);
  if (!(end - start > kSnap)) return out;  // also NaN

  // A start on a vertex belongs to the segment after it, an end on a vertex to the one before.
  const size_t first = c.SegmentEndingAfter(start + kSnap);
  const size_t last = c.SegmentEndingAfter(end - kSnap);
  const double t_start = c.segments[first].ParameterAt(start - c.segments[first].start);
  const double t_end = c.segments[last].ParameterAt(end - c.segments[last].start);

  out.MoveTo(c.segments[first].PointAt(t_start));
  for (size_t i = first; i <= last; ++i) {
    c.segments[i].AppendPiece(i == first ? t_start : 0.0, i == last ? t_end : 1.0, out);
  }
  return out;
}

}  // namespace engine

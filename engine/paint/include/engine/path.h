#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/geometry.h"

namespace engine {

enum class PathVerb { kMove, kLine, kCubic, kClose };

// kMove and kLine use points[0]; kCubic uses control, control, end; kClose uses none.
struct PathCommand {
  PathVerb verb;
  std::array<Point, 3> points;

  friend bool operator==(const PathCommand&, const PathCommand&) = default;
};

// A sequence of contours, each started by a move. Drawing before any move, or after a close,
// starts a new contour where the last one started, as cairo does.
class Path {
 public:
  void MoveTo(Point p);
  void LineTo(Point p);
  void CubicTo(Point c1, Point c2, Point end);
  void Close();
  // Clockwise from the top-left corner, closed.
  void AddRect(const Rect& rect);
  // Clockwise from the end of the top-left corner, closed; a radius of zero adds a plain rect.
  void AddRRect(const RRect& rrect);

  bool IsEmpty() const { return commands_.empty(); }
  const std::vector<PathCommand>& Commands() const { return commands_; }

  friend bool operator==(const Path&, const Path&) = default;

 private:
  void EnsureContour();

  std::vector<PathCommand> commands_;
  Point contour_start_;
  bool contour_open_ = false;
};

// Lengths of a path's contours, and pieces of them by distance. Lines are measured exactly;
// cubics are flattened finely.
class PathMeasure {
 public:
  explicit PathMeasure(const Path& path);
  ~PathMeasure();
  PathMeasure(PathMeasure&&) noexcept;
  PathMeasure& operator=(PathMeasure&&) noexcept;

  // One per move in the path, empty ones included, so indices match the path as written.
  size_t ContourCount() const;
  // Includes the closing edge of a closed contour. 0 for an unknown contour.
  double Length(size_t contour) const;
  bool IsClosed(size_t contour) const;
  // The part of the contour from start_distance to end_distance (clamped to the contour) as an
  // open path: a move to the start point, then the contour's own edges in order, the closing
  // edge included, ending exactly at the point at end_distance. Empty when nothing is left.
  Path Extract(size_t contour, double start_distance, double end_distance) const;

 private:
  struct Segment;
  struct Contour;
  std::vector<Contour> contours_;
};

}  // namespace engine

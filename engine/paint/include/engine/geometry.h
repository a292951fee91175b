#pragma once

#include <algorithm>

// Plain value types in logical pixels (y grows downwards).
namespace engine {

struct Offset {
  double dx = 0.0;
  double dy = 0.0;

  friend constexpr bool operator==(const Offset&, const Offset&) = default;
};

struct Point {
  double x = 0.0;
  double y = 0.0;

  constexpr Point operator+(Offset o) const { return {x + o.dx, y + o.dy}; }
  constexpr Offset operator-(Point p) const { return {x - p.x, y - p.y}; }
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0.0;
  double height = 0.0;

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;

  static constexpr Rect FromLTRB(double l, double t, double r, double b) { return {l, t, r - l, b - t}; }
  static constexpr Rect FromOriginSize(Point origin, Size size) {
    return {origin.x, origin.y, size.width, size.height};
  }

  constexpr double Right() const { return left + width; }
  constexpr double Bottom() const { return top + height; }
  constexpr Point Origin() const { return {left, top}; }
  constexpr Point Center() const { return {left + width / 2, top + height / 2}; }
  constexpr Size GetSize() const { return {width, height}; }
  constexpr bool IsEmpty() const { return !(width > 0 && height > 0); }
  // Half-open: the right and bottom edges are outside.
  constexpr bool Contains(Point p) const { return p.x >= left && p.x < Right() && p.y >= top && p.y < Bottom(); }
  constexpr Rect Translated(Offset o) const { return {left + o.dx, top + o.dy, width, height}; }
  // Grows by d on every side (shrinks when d < 0).
  constexpr Rect Inflated(double d) const { return {left - d, top - d, width + 2 * d, height + 2 * d}; }
  constexpr Rect Intersect(const Rect& o) const {
    const double l = std::max(left, o.left);
    const double t = std::max(top, o.top);
    return FromLTRB(l, t, std::max(l, std::min(Right(), o.Right())), std::max(t, std::min(Bottom(), o.Bottom())));
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A rectangle with the same circular radius at every corner.
struct RRect {
  Rect rect;
  double radius = 0.0;

  // The radius actually drawn: no more than half the shorter side, never negative.
  constexpr double EffectiveRadius() const {
    return std::clamp(radius, 0.0, std::max(0.0, std::min(rect.width, rect.height) / 2));
  }

  friend constexpr bool operator==(const RRect&, const RRect&) = default;
};

}  // namespace engine

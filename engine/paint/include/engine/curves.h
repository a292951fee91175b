#pragma once

namespace engine {

// A timing curve: the cubic Bézier from (0,0) to (1,1) with control points (x1,y1) and (x2,y2),
// read as y for a given x the way CSS cubic-bezier() does. x1 and x2 are kept within 0..1 so x is
// monotonic in the curve parameter; y1 and y2 may leave 0..1 to overshoot.
class Curve {
 public:
  constexpr Curve(double x1, double y1, double x2, double y2) : x1_(Clamp01(x1)), y1_(y1), x2_(Clamp01(x2)), y2_(y2) {}

  // Progress at time fraction t (clamped to 0..1). The ends are exact: 0 at 0 and 1 at 1.
  double Transform(double t) const;

 private:
  static constexpr double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
  double SolveParameter(double x) const;
  double Solve(double x) const;

  double x1_, y1_, x2_, y2_;
};

namespace curves {
inline constexpr Curve kLinear{0.0, 0.0, 1.0, 1.0};
inline constexpr Curve kEaseInOut{0.42, 0.0, 0.58, 1.0};
inline constexpr Curve kEaseOut{0.0, 0.0, 0.58, 1.0};
inline constexpr Curve kEaseInOutCubic{0.645, 0.045, 0.355, 1.0};
inline constexpr Curve kEaseOutCubic{0.215, 0.61, 0.355, 1.0};
inline constexpr Curve kEaseOutBack{0.175, 0.885, 0.32, 1.275};
}  // namespace curves

}  // namespace engine

#include "engine/curves.h"

#include <cmath>

namespace engine {
namespace {

constexpr double kTolerance = 1e-12;
constexpr int kNewtonSteps = 8;
constexpr int kBisectionSteps = 64;

// One coordinate of the Bézier with end points 0 and 1: 3(1-t)²t·c1 + 3(1-t)t²·c2 + t³.
double Bezier(double c1, double c2, double t) {
  const double u = 1.0 - t;
  return 3.0 * u * u * t * c1 + 3.0 * u * t * t * c2 + t * t * t;
}

double BezierSlope(double c1, double c2, double t) {
  const double u = 1.0 - t;
  return 3.0 * u * u * c1 + 6.0 * u * t * (c2 - c1) + 3.0 * t * t * (1.0 - c2);
}

}  // namespace

double Curve::Transform(double t) const {
  if (!(t > 0.0)) return 0.0;  // also NaN
  if (t >= 1.0) return 1.0;
  // Control points on the diagonal make y equal x everywhere.
  if (x1_ == y1_ && x2_ == y2_) return t;
  // A curve point-symmetric about the centre (easeInOut) passes exactly through it; the solver
  // alone would land a rounding error away.
  const bool symmetric = std::abs(x1_ + x2_ - 1.0) < kTolerance && std::abs(y1_ + y2_ - 1.0) < kTolerance;
  if (symmetric && t == 0.5) return 0.5;
  return Solve(t);
}

double Curve::Solve(double x) const { return Bezier(y1_, y2_, SolveParameter(x)); }

// Finds the parameter whose x is the given x: Newton from t = x, bisection when Newton stalls on a
// flat slope or leaves 0..1. x(t) is monotonic because x1 and x2 are within 0..1.
double Curve::SolveParameter(double x) const {
  double t = x;
  for (int i = 0; i < kNewtonSteps; ++i) {
    const double error = Bezier(x1_, x2_, t) - x;
    if (std::abs(error) < kTolerance) return t;
    const double slope = BezierSlope(x1_, x2_, t);
    if (std::abs(slope) < 1e-6) break;
    t -= error / slope;
    if (t < 0.0 || t > 1.0) break;
  }
  double low = 0.0;
  double high = 1.0;
  t = x;
  for (int i = 0; i < kBisectionSteps; ++i) {
    const double error = Bezier(x1_, x2_, t) - x;
    if (std::abs(error) < kTolerance) break;
    (error > 0.0 ? high : low) = t;
    t = (low + high) / 2.0;
  }
  return t;
}

}  // namespace engine

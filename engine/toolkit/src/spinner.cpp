/*
 * Draws a turning arc whose length grows and shrinks over each clock cycle. The state owns a
 * repeating clock, and each build hands its current value to a new painter as the phase. The
 * painter turns the phase into a head angle and a sweep, and ArcPath makes cubic curves of them.
 */
#include "toolkit/spinner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tk {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinSweep = 0.1 * kPi;
constexpr double kMaxSweep = 1.5 * kPi;

class SpinnerState final : public State<Spinner> {
 public:
  void InitState() override {
    clock_ = MakeClock(Spinner::kCycle);
    clock_->Repeat();
  }

  WidgetPtr Build(BuildContext&) override {
    const Spinner& w = widget();
    return Make<CustomPaint>(std::make_shared<SpinnerPainter>(clock_->value(), w.stroke_width, w.color),
                             Size{w.size, w.size});
  }

 private:
  std::unique_ptr<engine::FrameClock> clock_;
};

Point OnCircle(Point center, double radius, double angle) {
  return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
}

}  // namespace

std::unique_ptr<StateBase> Spinner::CreateState() const { return std::make_unique<SpinnerState>(); }

engine::Path ArcPath(Point center, double radius, double start, double sweep) {
  engine::Path path;
  // At most a quarter turn per piece: a sweep of 0.8 pi makes two pieces of 0.4 pi. At least one
  // piece keeps a zero sweep from dividing by zero.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPi / 2))));
  const double step = sweep / pieces;
  // Control points along the tangents, at the distance that keeps each quarter within 0.03% of a circle.
  const double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
  path.MoveTo(OnCircle(center, radius, start));
  for (int i = 0; i < pieces; ++i) {
    const double a = start + step * i;
    const double b = a + step;
    const Point p = OnCircle(center, radius, a);
    const Point q = OnCircle(center, radius, b);
    // The tangent at angle a is (-sin a, cos a); the handle goes forward from the start point and
    // back from the end point. A negative sweep makes step and handle negative together, so the
    // same lines serve both directions.
    path.CubicTo({p.x - handle * std::sin(a), p.y + handle * std::cos(a)},
                 {q.x + handle * std::sin(b), q.y - handle * std::cos(b)}, q);
  }
  return path;
}

// The tail follows the head: the arc grows during the first half of the cycle and shrinks in the
// second, while the whole turns twice.
void SpinnerPainter::Paint(Canvas& canvas, Size size) const {
  const double growth = std::sin(kPi * phase_);
  // At phase 0.25 the squared sine is 0.5, so the sweep is 0.8 pi and the head stands at 1.5 pi.
  // At phases 0 and 1 the sweep is smallest and the head differs by two full turns, so the cycle
  // repeats without a jump.
  const double sweep = kMinSweep + (kMaxSweep - kMinSweep) * growth * growth;
  const double head = 4 * kPi * phase_ + kPi / 2 * std::sin(2 * kPi * phase_);
  // Half the stroke lies outside the radius: size 40 with stroke 4 gives 18, and the outer edge
  // reaches 20.
  const double radius = (std::min(size.width, size.height) - stroke_width_) / 2;
  if (radius <= 0) return;
  const engine::Path arc = ArcPath({size.width / 2, size.height / 2}, radius, head - sweep - kPi / 2, sweep);
  canvas.DrawPath(arc, engine::Paint{.color = color_,
                                     .style = engine::PaintStyle::kStroke,
                                     .stroke_width = stroke_width_,
                                     .cap = engine::StrokeCap::kRound});
}

bool SpinnerPainter::ShouldRepaint(const Painter& previous) const {
  const auto* old = dynamic_cast<const SpinnerPainter*>(&previous);
  return !old || old->phase_ != phase_ || old->stroke_width_ != stroke_width_ || old->color_ != color_;
}

}  // namespace tk

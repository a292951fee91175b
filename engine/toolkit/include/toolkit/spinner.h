// An indeterminate circular progress spinner.
#pragma once

#include "engine/color.h"
#include "engine/path.h"
#include "toolkit/custom_paint.h"
#include "toolkit/widget.h"

namespace tk {

// An arc that turns and grows and shrinks, one cycle every kCycle.
class Spinner final : public StatefulWidget {
 public:
  Spinner(double size, double stroke_width, engine::Color color)
      : size(size), stroke_width(stroke_width), color(color) {}
  std::unique_ptr<StateBase> CreateState() const override;

  static constexpr engine::Micros kCycle = 1'600'000;

  double size;
  double stroke_width;
  engine::Color color;
};

// Draws the spinner at `phase` (0..1 of a cycle) within its box.
class SpinnerPainter final : public Painter {
 public:
  SpinnerPainter(double phase, double stroke_width, engine::Color color)
      : phase_(phase), stroke_width_(stroke_width), color_(color) {}
  void Paint(Canvas& canvas, Size size) const override;
  bool ShouldRepaint(const Painter& previous) const override;

 private:
  double phase_;
  double stroke_width_;
  engine::Color color_;
};

// The circular arc around `center`, from `start` through `sweep` radians (clockwise when positive,
// y growing downwards), as cubics.
engine::Path ArcPath(Point center, double radius, double start, double sweep);

}  // namespace tk

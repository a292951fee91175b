/*
 * Fades a child towards each new opacity. When the widget's opacity changes, the value on screen
 * becomes the start, a new clock plays, and its callbacks rebuild the state, which blends start
 * and target.
 */
#include "toolkit/animated_opacity.h"

#include "toolkit/layout.h"

namespace tk {
namespace {

class AnimatedOpacityState final : public State<AnimatedOpacity> {
 public:
  void InitState() override { from_ = widget().opacity; }

  void DidUpdateWidget(const Widget& old_widget) override {
    const auto& old = static_cast<const AnimatedOpacity&>(old_widget);
    if (old.opacity == widget().opacity) return;
    // Must come before clock_ is replaced, since it reads the running clock. Halfway from 1 to 0
    // on a linear curve this gives 0.5, and a reversal starts there without a jump.
    from_ = Current(old.opacity, old.curve);
    clock_ = MakeClock(widget().duration);
    clock_->Play();
  }

  WidgetPtr Build(BuildContext&) override {
    return Make<Opacity>(Current(widget().opacity, widget().curve), widget().child, widget().ignore_pointer);
  }

 private:
  // The value shown on the way from from_ to `target`.
  double Current(double target, const engine::Curve& curve) const {
    if (!clock_) return target;
    return from_ + (target - from_) * curve.Transform(clock_->value());
  }

  double from_ = 1;
  std::unique_ptr<engine::FrameClock> clock_;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedOpacity::CreateState() const { return std::make_unique<AnimatedOpacityState>(); }

}  // namespace tk

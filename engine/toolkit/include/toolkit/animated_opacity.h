// Opacity that moves to each new value over a duration, along a curve.
#pragma once

#include <memory>

#include "engine/curves.h"
#include "engine/runtime.h"
#include "toolkit/widget.h"

namespace tk {

// Shown at `opacity` from the start; when a rebuild brings another opacity, fades from the value
// shown at that moment to the new one. With ignore_pointer the child takes no pointer input, whatever
// the opacity (a screen fading out stops taking presses at once).
class AnimatedOpacity final : public StatefulWidget {
 public:
  AnimatedOpacity(double opacity, engine::Micros duration, engine::Curve curve, WidgetPtr child,
                  bool ignore_pointer = false)
      : opacity(opacity), duration(duration), curve(curve), child(std::move(child)), ignore_pointer(ignore_pointer) {}
  std::unique_ptr<StateBase> CreateState() const override;

  double opacity;
  engine::Micros duration;
  engine::Curve curve;
  WidgetPtr child;
  bool ignore_pointer;
};

}  // namespace tk

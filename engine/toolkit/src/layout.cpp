/*
 * Sizes, places and paints boxes. Limits go down through PerformLayout, sizes come back, and the
 * parent then sets each child's offset, so a child's size is read only after its Layout. Painting
 * and hit testing follow later and rely on those sizes and offsets.
 */
#include "toolkit/layout.h"

#include <algorithm>
#include <cmath>

namespace tk {
namespace {

Size LayoutSingleChild(RenderObject& self, const Constraints& constraints, Offset at = {}) {
  if (self.children().empty()) return constraints.Constrain({0, 0});
  RenderObject* child = self.children().front();
  child->Layout(constraints);
  child->set_offset(at);
  return child->size();
}

}  // namespace

Size RenderStack::PerformLayout(const Constraints& constraints) {
  // Bounded areas are filled by every layer; unbounded ones take the largest layer.
  const bool bounded = std::isfinite(constraints.max_width) && std::isfinite(constraints.max_height);
  // Both axes must be finite: a tight size with an infinite side would make the layers infinitely
  // large.
  const Constraints layer = bounded ? Constraints::Tight(constraints.Biggest()) : constraints.Loosen();
  Size size = constraints.Constrain({0, 0});
  for (RenderObject* child : children()) {
    child->Layout(layer);
    child->set_offset({});
    size.width = std::max(size.width, child->size().width);
    size.height = std::max(size.height, child->size().height);
  }
  return constraints.Constrain(size);
}

Size RenderAlign::PerformLayout(const Constraints& constraints) {
  const Size child = LayoutSingleChild(*this, constraints.Loosen());
  const Size size =
      constraints.Constrain({std::isfinite(constraints.max_width) ? constraints.max_width : child.width,
                             std::isfinite(constraints.max_height) ? constraints.max_height : child.height});
  if (!children().empty()) {
    // Here -1 is the near edge, 0 the centre and 1 the far edge: a child 40 wide in 100 gets 0, 30
    // or 60. This needs the final size, so it replaces the offset set by LayoutSingleChild.
    children().front()->set_offset(
        {(size.width - child.width) / 2 * (1 + x_), (size.height - child.height) / 2 * (1 + y_)});
  }
  return size;
}

// If the limits allow, insets of 18 at the sides and 14 above and below turn a 100 by 20 child
// into 136 by 48.
Size RenderPadding::PerformLayout(const Constraints& constraints) {
  const Constraints inner = constraints.Deflate(insets_.left, insets_.top, insets_.right, insets_.bottom);
  const Size child = LayoutSingleChild(*this, inner, {insets_.left, insets_.top});
  return constraints.Constrain(
      {child.width + insets_.left + insets_.right, child.height + insets_.top + insets_.bottom});
}

Size RenderConstrained::PerformLayout(const Constraints& constraints) {
  Constraints inner = constraints;
  // The parent's range wins: a width of 8 under a minimum of 20 becomes 20. Equal minimum and
  // maximum then force the child to it.
  if (width_) inner.min_width = inner.max_width = std::clamp(*width_, constraints.min_width, constraints.max_width);
  if (height_) {
    inner.min_height = inner.max_height = std::clamp(*height_, constraints.min_height, constraints.max_height);
  }
  if (max_width_) {
    // A cap of 560 turns 0 to 800 into 0 to 560 but leaves a tight 800 as it is, since the maximum
    // may not fall below the minimum.
    inner.max_width = std::max(inner.min_width, std::min(inner.max_width, *max_width_));
  }
  return inner.Constrain(LayoutSingleChild(*this, inner));
}

std::unique_ptr<RenderObject> Flex::CreateRenderObject() const {
  auto render = std::make_unique<RenderFlex>();
  render->SetAxis(axis_);
  return render;
}

// Measures the children first, then places them one after another, centred across the axis. Under
// loose limits a row of 30 by 20 and 50 by 40 is 80 by 40, with offsets (0, 10) and (30, 0).
Size RenderFlex::PerformLayout(const Constraints& constraints) {
  const bool vertical = axis_ == Axis::kVertical;
  // Each child takes what it needs along the axis and at most the room across it.
  const Constraints child_constraints = vertical ? Constraints{0, constraints.max_width, 0, kInfinity}
                                                 : Constraints{0, kInfinity, 0, constraints.max_height};
  double main = 0;
  double cross = 0;
  for (RenderObject* child : children()) {
    child->Layout(child_constraints);
    main += vertical ? child->size().height : child->size().width;
    cross = std::max(cross, vertical ? child->size().width : child->size().height);
  }
  const Size size = constraints.Constrain(vertical ? Size{cross, main} : Size{main, cross});
  // Taken from the final size, which the constraints may have made larger than the largest child.
  const double cross_room = vertical ? size.width : size.height;
  double position = 0;
  for (RenderObject* child : children()) {
    const Size s = child->size();
    if (vertical) {
      child->set_offset({(cross_room - s.width) / 2, position});
      position += s.height;
    } else {
      child->set_offset({position, (cross_room - s.height) / 2});
      position += s.width;
    }
  }
  return size;
}

void RenderColoredBox::PerformPaint(Canvas& canvas, Offset origin) {
  const Rect box{origin.dx, origin.dy, size().width, size().height};
  if (radius_ > 0) {
    canvas.DrawRRect({box, radius_}, engine::Paint{.color = color_});
  } else {
    canvas.DrawRect(box, engine::Paint{.color = color_});
  }
  PaintChildren(canvas, origin);
}

void RenderClip::PerformPaint(Canvas& canvas, Offset origin) {
  // Restores the clip when it goes out of scope, so it must live past PaintChildren.
  engine::CanvasSave save(canvas);
  const Rect box{origin.dx, origin.dy, size().width, size().height};
  if (radius_ > 0) {
    canvas.ClipRRect({box, radius_});
  } else {
    canvas.ClipRect(box);
  }
  PaintChildren(canvas, origin);
}

// Undoes the shift applied in painting: with a dx of 10, a press at x 15 is tested at 5.
bool RenderTranslate::HitTest(HitTestResult& result, Point position) {
  return RenderObject::HitTest(result, {position.x - translation_.dx, position.y - translation_.dy});
}

void RenderTranslate::PerformPaint(Canvas& canvas, Offset origin) {
  PaintChildren(canvas, {origin.dx + translation_.dx, origin.dy + translation_.dy});
}

bool RenderOpacity::HitTest(HitTestResult& result, Point position) {
  return !ignore_pointer_ && RenderObject::HitTest(result, position);
}

void RenderOpacity::PerformPaint(Canvas& canvas, Offset origin) {
  if (opacity_ <= 0) return;
  // The children are blended as one group, so where they overlap the lower one does not show
  // through.
  engine::CanvasLayer layer(canvas, opacity_);
  PaintChildren(canvas, origin);
}

void RenderSemantics::DescribeSemantics(SemanticsDescription& description) const {
  description.role = properties_.role;
  description.name = properties_.label;
  description.busy = properties_.busy;
}

}  // namespace tk

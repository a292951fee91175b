/*
 * Lays out, paints and hit-tests a tree of render objects. Constraints go down and sizes come back
 * in Layout, which keeps its last result until the object is marked or the constraints change.
 * Paint then passes an origin down the tree, adding the child offsets that layout set, and HitTest
 * subtracts those same offsets on its way down. Layout therefore has to come before both.
 */
#include "toolkit/render_object.h"

#include <algorithm>

#include "toolkit/pipeline.h"

namespace tk {

// The upper bound is raised to the lower one because std::clamp is undefined when the two cross;
// the minimum wins.
Size Constraints::Constrain(Size size) const {
  return {std::clamp(size.width, min_width, std::max(min_width, max_width)),
          std::clamp(size.height, min_height, std::max(min_height, max_height))};
}

// Insets wider than the space leave 0 rather than a negative size: widths 50 to 60 less 80 become
// 0 to 0.
Constraints Constraints::Deflate(double left, double top, double right, double bottom) const {
  const double dx = left + right;
  const double dy = top + bottom;
  Constraints c;
  c.min_width = std::max(0.0, min_width - dx);
  c.max_width = std::max(c.min_width, max_width - dx);
  c.min_height = std::max(0.0, min_height - dy);
  c.max_height = std::max(c.min_height, max_height - dy);
  return c;
}

void RenderObject::SetChildren(std::vector<RenderObject*> children) {
  for (RenderObject* child : children) child->parent_ = this;
  if (children == children_) return;
  children_ = std::move(children);
  MarkNeedsLayout();
}

void RenderObject::Layout(const Constraints& constraints) {
  if (!needs_layout_ && constraints == constraints_) return;
  constraints_ = constraints;
  size_ = PerformLayout(constraints);
  needs_layout_ = false;
}

// Up to the root, always: an ancestor's layout decides its children's places.
void RenderObject::MarkNeedsLayout() {
  for (RenderObject* object = this; object; object = object->parent_) object->needs_layout_ = true;
  MarkNeedsPaint();
}

// Marks downwards only and asks for no repaint; MarkNeedsLayout covers the way up.
void RenderObject::MarkSubtreeNeedsLayout() {
  needs_layout_ = true;
  for (RenderObject* child : children_) child->MarkSubtreeNeedsLayout();
}

void RenderObject::MarkNeedsPaint() {
  if (Pipeline* pipeline = ActivePipeline()) pipeline->MarkNeedsPaint();
}

Size RenderObject::PerformLayout(const Constraints& constraints) {
  Size size = constraints.Constrain({0, 0});
  for (RenderObject* child : children_) {
    child->Layout(constraints);
    child->set_offset({});
    size.width = std::max(size.width, child->size().width);
    size.height = std::max(size.height, child->size().height);
  }
  return constraints.Constrain(size);
}

void RenderObject::Paint(Canvas& canvas, Offset origin) {
  origin_in_view_ = origin;
  PerformPaint(canvas, origin);
}

void RenderObject::PaintChildren(Canvas& canvas, Offset origin) {
  for (RenderObject* child : children_) {
    child->Paint(canvas, {origin.dx + child->offset().dx, origin.dy + child->offset().dy});
  }
}

bool RenderObject::HitTest(HitTestResult& result, Point position) {
  if (!Contains(position)) return false;
  bool hit = false;
  // Children paint first to last, so the last one lies on top and is asked first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderObject* child = *it;
    if (child->HitTest(result, {position.x - child->offset().dx, position.y - child->offset().dy})) {
      hit = true;
      break;
    }
  }
  if (hit || HitsSelf(position)) {
    // Pushed after the child's own entries, so the path runs from the deepest object hit up to the
    // root.
    result.path.push_back(this);
    return true;
  }
  return false;
}

}  // namespace tk

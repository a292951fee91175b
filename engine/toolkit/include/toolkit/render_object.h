// The render tree: boxes that lay themselves out under constraints, paint, and take pointer input.
// Render objects are owned by their elements; a parent holds plain pointers to its children.
#pragma once

#include <limits>
#include <vector>

#include "engine/canvas.h"
#include "engine/geometry.h"
#include "engine/runtime.h"
#include "toolkit/semantics.h"

namespace tk {

using engine::Canvas;
using engine::Offset;
using engine::Point;
using engine::Rect;
using engine::Size;

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Constraints {
  double min_width = 0;
  double max_width = kInfinity;
  double min_height = 0;
  double max_height = kInfinity;

  static Constraints Tight(Size size) { return {size.width, size.width, size.height, size.height}; }
  static Constraints Loose(Size size) { return {0, size.width, 0, size.height}; }
  Constraints Loosen() const { return {0, max_width, 0, max_height}; }
  Size Constrain(Size size) const;
  Size Biggest() const { return Constrain({kInfinity, kInfinity}); }
  // Shrinks the room by the insets on each side.
  Constraints Deflate(double left, double top, double right, double bottom) const;
  bool operator==(const Constraints&) const = default;
};

// The pointer's shape over an object.
enum class Cursor { kBasic, kClick };

struct PointerEvent {
  engine::InputEvent::Kind kind;
  Point position;       // in the receiving object's coordinates
  double wheel_dy = 0;  // kWheel: logical pixels, positive moves the content up
};

class RenderObject;

// The objects under a point, the topmost first.
struct HitTestResult {
  std::vector<RenderObject*> path;
};

class RenderObject {
 public:
  virtual ~RenderObject() = default;

  const std::vector<RenderObject*>& children() const { return children_; }
  // A new list lays this object out again. Children are owned elsewhere and outlive their place here.
  void SetChildren(std::vector<RenderObject*> children);
  RenderObject* parent() const { return parent_; }

  // Lays out under `constraints`; the result is size(). An object laid out before under the same
  // constraints, with nothing marked since, keeps its size and its children's places.
  void Layout(const Constraints& constraints);
  bool needs_layout() const { return needs_layout_; }
  // This object and its ancestors lay out again at the next frame, which is painted.
  void MarkNeedsLayout();
  // The same for every object below, this one included: what they measure with changed (the fonts).
  void MarkSubtreeNeedsLayout();
  // The next frame paints the view again.
  void MarkNeedsPaint();
  Size size() const { return size_; }
  // Where this object sits in its parent, set by the parent's layout.
  Offset offset() const { return offset_; }
  void set_offset(Offset offset) { offset_ = offset; }

  // Paints at `origin`, this object's top-left in the view.
  void Paint(Canvas& canvas, Offset origin);
  // Collects the objects under `position` (in this object's coordinates), topmost first.
  virtual bool HitTest(HitTestResult& result, Point position);
  // Returns whether the event was used; a wheel event goes to the topmost object that uses it.
  virtual bool HandlePointer(const PointerEvent&) { return false; }
  // A press this object took is no longer its own (a scroll view took over the drag): no release follows.
  virtual void CancelPointer() {}
  // The pointer shape this object wishes for while the pointer is over it; kBasic leaves it to
  // what is below.
  virtual Cursor PointerCursor() const { return Cursor::kBasic; }
  // The rectangle of this object in the view, for pointer positions of targets.
  Offset OriginInView() const { return origin_in_view_; }
  // What this object is to assistive technologies and to the keyboard; the default says nothing.
  virtual void DescribeSemantics(SemanticsDescription&) const {}
  // Does what a press does, for the keyboard and for assistive technologies.
  virtual void Activate() {}

 protected:
  // The default is a stack: every child gets the same constraints and sits at the top-left.
  virtual Size PerformLayout(const Constraints& constraints);
  // The default paints the children only.
  virtual void PerformPaint(Canvas& canvas, Offset origin) { PaintChildren(canvas, origin); }
  void PaintChildren(Canvas& canvas, Offset origin);
  // Whether a point inside this object hits the object itself, beyond its children.
  virtual bool HitsSelf(Point) const { return false; }
  bool Contains(Point position) const {
    return position.x >= 0 && position.y >= 0 && position.x < size_.width && position.y < size_.height;
  }
  // Setters of properties: a value equal to the one held changes nothing, so a rebuild that describes the
  // same thing again neither lays out nor paints.
  template <typename T>
  void SetLayoutProperty(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    MarkNeedsLayout();
  }
  template <typename T>
  void SetPaintProperty(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    MarkNeedsPaint();
  }

 private:
  std::vector<RenderObject*> children_;
  RenderObject* parent_ = nullptr;
  bool needs_layout_ = true;
  Constraints constraints_;
  Size size_;
  Offset offset_;
  Offset origin_in_view_;
};

}  // namespace tk

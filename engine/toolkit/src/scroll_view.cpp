/*
 * Shows content taller than its box through a vertical offset. Layout measures the content without
 * a height limit, and painting and hit testing apply the same offset in opposite directions. Wheel
 * and drag events both go through ScrollTo, which keeps the offset in range and repaints without a
 * new layout.
 */
#include "toolkit/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "toolkit/pipeline.h"

namespace tk {
namespace {

constexpr double kDragSlop = 4;

}  // namespace

double RenderScrollView::max_scroll_offset() const {
  return content() ? std::max(0.0, content()->size().height - size().height) : 0.0;
}

void RenderScrollView::ScrollTo(double offset) {
  const double clamped = std::clamp(offset, 0.0, max_scroll_offset());
  if (clamped == scroll_offset_) return;
  scroll_offset_ = clamped;
  MarkNeedsPaint();
}

Size RenderScrollView::PerformLayout(const Constraints& constraints) {
  RenderObject* child = content();
  if (!child) return constraints.Constrain({0, 0});
  child->Layout({constraints.min_width, constraints.max_width, 0, kInfinity});
  child->set_offset({});
  // Layout stores the new size only after this method returns, so size() and max_scroll_offset()
  // still give the old box here; the clamp below uses the local size.
  const Size size = constraints.Constrain(child->size());
  // The box may have grown or the content shrunk since the offset was set.
  scroll_offset_ = std::clamp(scroll_offset_, 0.0, std::max(0.0, child->size().height - size.height));
  return size;
}

void RenderScrollView::PerformPaint(Canvas& canvas, Offset origin) {
  RenderObject* child = content();
  if (!child) return;
  engine::CanvasSave save(canvas);
  canvas.ClipRect({origin.dx, origin.dy, size().width, size().height});
  child->Paint(canvas, {origin.dx, origin.dy - scroll_offset_});
}

// Only what shows in the box can be hit; the box itself takes the pointer to scroll.
bool RenderScrollView::HitTest(HitTestResult& result, Point position) {
  if (!Contains(position)) return false;
  // With an offset of 120, a pointer at y 30 tests the content at y 150. The result is ignored
  // because the box joins the path either way.
  if (RenderObject* child = content()) child->HitTest(result, {position.x, position.y + scroll_offset_});
  result.path.push_back(this);
  return true;
}

bool RenderScrollView::HandlePointer(const PointerEvent& event) {
  using Kind = engine::InputEvent::Kind;
  switch (event.kind) {
    case Kind::kWheel:
      if (max_scroll_offset() <= 0) return false;
      ScrollTo(scroll_offset_ + event.wheel_dy);
      return true;
    case Kind::kPointerDown:
      drag_start_ = event.position;
      drag_start_offset_ = scroll_offset_;
      dragging_ = false;
      return true;
    case Kind::kPointerMove:
      if (!drag_start_ || max_scroll_offset() <= 0) return false;
      // Small movements stay unclaimed, so a slightly unsteady press does not become a drag; the
      // flag makes the claim happen once per drag.
      if (!dragging_ && std::abs(event.position.y - drag_start_->y) > kDragSlop) {
        dragging_ = true;
        CurrentPipeline().ClaimPointer(this);
      }
      // Measured from the start of the drag, not the last event: from offset 50, moving up from y
      // 200 to 170 gives 80.
      if (dragging_) ScrollTo(drag_start_offset_ - (event.position.y - drag_start_->y));
      return dragging_;
    case Kind::kPointerUp:
      drag_start_.reset();
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

}  // namespace tk

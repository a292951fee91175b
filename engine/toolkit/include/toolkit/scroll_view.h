// Vertical scrolling of content taller than its box, with the wheel and by dragging.
#pragma once

#include <optional>

#include "toolkit/widget.h"

namespace tk {

// Takes its content's height when it fits, else all the height it may have; the content is then
// clipped to the box and moved up by the scroll offset, which stays within 0..(content - box).
class RenderScrollView final : public RenderObject {
 public:
  double scroll_offset() const { return scroll_offset_; }
  double max_scroll_offset() const;
  void ScrollTo(double offset);

  bool HitTest(HitTestResult& result, Point position) override;
  bool HandlePointer(const PointerEvent& event) override;

 protected:
  Size PerformLayout(const Constraints& constraints) override;
  void PerformPaint(Canvas& canvas, Offset origin) override;

 private:
  RenderObject* content() const { return children().empty() ? nullptr : children().front(); }

  double scroll_offset_ = 0;
  // While the pointer is down: where it went down, and the offset then; dragging starts past a
  // small distance so that a press on something inside stays a press.
  std::optional<Point> drag_start_;
  double drag_start_offset_ = 0;
  bool dragging_ = false;
};

class ScrollView final : public SingleChildRenderWidget<RenderScrollView> {
 public:
  explicit ScrollView(WidgetPtr child) : SingleChildRenderWidget(std::move(child)) {}
  void Configure(RenderScrollView&) const override {}
};

}  // namespace tk

// Drawing of one's own under a child: the painter's output is recorded once and replayed until the
// painter says it would draw something else or the box changes size.
#pragma once

#include <memory>
#include <optional>

#include "engine/picture.h"
#include "toolkit/widget.h"

namespace tk {

class Painter {
 public:
  virtual ~Painter() = default;
  // Draws in the box's own coordinates; drawing outside the box shows too.
  virtual void Paint(Canvas& canvas, Size size) const = 0;
  // Whether this painter draws differently from `previous`, the one whose picture is shown.
  virtual bool ShouldRepaint(const Painter& previous) const = 0;
};

using PainterPtr = std::shared_ptr<const Painter>;

class RenderCustomPaint final : public RenderObject {
 public:
  void SetPainter(PainterPtr painter);
  // The size taken without a child; with a child the box is the child's.
  void SetPreferredSize(Size size) { SetLayoutProperty(preferred_size_, size); }

 protected:
  Size PerformLayout(const Constraints& constraints) override;
  void PerformPaint(Canvas& canvas, Offset origin) override;

 private:
  Size preferred_size_;
  PainterPtr painter_;
  std::optional<engine::Picture> picture_;
  Size picture_size_;
  double picture_ratio_ = 0;
};

class CustomPaint final : public SingleChildRenderWidget<RenderCustomPaint> {
 public:
  CustomPaint(PainterPtr painter, Size size, WidgetPtr child = nullptr)
      : SingleChildRenderWidget(std::move(child)), painter_(std::move(painter)), size_(size) {}
  void Configure(RenderCustomPaint& render) const override {
    render.SetPainter(painter_);
    render.SetPreferredSize(size_);
  }

 private:
  PainterPtr painter_;
  Size size_;
};

}  // namespace tk

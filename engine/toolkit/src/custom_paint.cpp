/*
 * Records a painter's output once and replays it until the painter, size or pixel ratio changes; a
 * child sets the size if present and is painted on top.
 */
#include "toolkit/custom_paint.h"

namespace tk {

void RenderCustomPaint::SetPainter(PainterPtr painter) {
  // Declining to repaint keeps the old painter and its picture. A null painter gets past this test
  // and clears both.
  if (painter_ && painter && (painter == painter_ || !painter->ShouldRepaint(*painter_))) return;
  painter_ = std::move(painter);
  picture_.reset();
  MarkNeedsPaint();
}

Size RenderCustomPaint::PerformLayout(const Constraints& constraints) {
  if (children().empty()) return constraints.Constrain(preferred_size_);
  RenderObject* child = children().front();
  child->Layout(constraints);
  child->set_offset({});
  return child->size();
}

void RenderCustomPaint::PerformPaint(Canvas& canvas, Offset origin) {
  if (painter_ && (!picture_ || picture_size_ != size() || picture_ratio_ != canvas.DevicePixelRatio())) {
    engine::PictureRecorder recorder(size(), canvas.DevicePixelRatio());
    painter_->Paint(recorder.GetCanvas(), size());
    picture_ = recorder.Finish();
    picture_size_ = size();
    picture_ratio_ = canvas.DevicePixelRatio();
  }
  if (picture_) canvas.DrawPicture(*picture_, origin);
  PaintChildren(canvas, origin);
}

}  // namespace tk

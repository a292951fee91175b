/*
 * Measures and paints styled text, keeping the shaped layout for as long as it fits. Text hands
 * its runs to a RenderParagraph, which drops the layout when they differ; PerformLayout builds a
 * new one for the width at hand, and painting draws it.
 */
#include "toolkit/text.h"

#include <cmath>

#include "engine/runtime.h"

namespace tk {
namespace {

bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.family == b.family && a.size == b.size && a.weight == b.weight && a.letter_spacing == b.letter_spacing &&
         a.line_height == b.line_height && a.color == b.color;
}

// Runs are compared one by one, so the same text split differently counts as a change. The maximum
// width is left out because PerformLayout sets it on a copy.
bool SameParagraph(const engine::Paragraph& a, const engine::Paragraph& b) {
  if (a.align != b.align || a.runs.size() != b.runs.size()) return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    if (a.runs[i].text != b.runs[i].text || !SameStyle(a.runs[i].style, b.runs[i].style)) return false;
  }
  return true;
}

}  // namespace

const engine::Fonts& DefaultFonts() { return engine::Runtime::Current().TextFonts(); }

void RenderParagraph::SetParagraph(engine::Paragraph paragraph) {
  if (SameParagraph(paragraph, paragraph_)) return;
  paragraph_ = std::move(paragraph);
  layout_.reset();
  MarkNeedsLayout();
}

// Runs in two colours are one text to a reader; an empty paragraph is nothing to read.
void RenderParagraph::DescribeSemantics(SemanticsDescription& description) const {
  for (const TextRun& run : paragraph_.runs) description.name += run.text;
  if (!description.name.empty()) description.role = SemanticsRole::kText;
}

Size RenderParagraph::PerformLayout(const Constraints& constraints) {
  // Unbounded width is passed on as 0, which the centring test below also treats as no width to
  // fill.
  const double width = std::isfinite(constraints.max_width) ? constraints.max_width : 0;
  const engine::Fonts& current = DefaultFonts();
  // The font serial is checked only when this method runs. RenderObject::Layout skips it for an
  // unmarked object under equal constraints, so new fonts need the object marked as well.
  if (!layout_ || width != laid_out_width_ || current.Serial() != laid_out_serial_) {
    engine::Paragraph wrapped = paragraph_;
    wrapped.max_width = width;
    layout_.emplace(current, wrapped);
    laid_out_width_ = width;
    laid_out_serial_ = current.Serial();
  }
  // Centred lines are aligned within the whole width, so the box takes all of it.
  const double box_width = paragraph_.align == TextAlign::kCenter && width > 0 ? width : layout_->Width();
  return constraints.Constrain({box_width, layout_->Height()});
}

void RenderParagraph::PerformPaint(Canvas& canvas, Offset origin) {
  if (layout_) layout_->Paint(canvas, {origin.dx, origin.dy});
}

std::unique_ptr<RenderObject> Text::CreateRenderObject() const {
  auto render = std::make_unique<RenderParagraph>();
  UpdateRenderObject(*render);
  return render;
}

void Text::UpdateRenderObject(RenderObject& render) const {
  // The cast relies on being given the kind of object that CreateRenderObject makes.
  static_cast<RenderParagraph&>(render).SetParagraph(engine::Paragraph{runs_, align_, 0});
}

}  // namespace tk

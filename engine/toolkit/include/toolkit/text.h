// Text: a paragraph of runs with their own styles, wrapped to the room it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/text.h"
#include "toolkit/widget.h"

namespace tk {

using engine::TextAlign;
using engine::TextRun;
using engine::TextStyle;

// The fonts text is laid out with: the current runtime's.
const engine::Fonts& DefaultFonts();

class RenderParagraph final : public RenderObject {
 public:
  void SetParagraph(engine::Paragraph paragraph);
  const engine::Paragraph& paragraph() const { return paragraph_; }
  void DescribeSemantics(SemanticsDescription& description) const override;

 protected:
  Size PerformLayout(const Constraints& constraints) override;
  void PerformPaint(Canvas& canvas, Offset origin) override;

 private:
  engine::Paragraph paragraph_;
  // Kept while neither the paragraph nor the width it wraps to changes.
  std::optional<engine::TextLayout> layout_;
  double laid_out_width_ = -1;
  std::uint64_t laid_out_serial_ = 0;
};

class Text final : public RenderWidget {
 public:
  Text(std::vector<TextRun> runs, TextAlign align = TextAlign::kCenter) : runs_(std::move(runs)), align_(align) {}
  Text(std::string text, TextStyle style, TextAlign align = TextAlign::kCenter)
      : Text(std::vector<TextRun>{{std::move(text), std::move(style)}}, align) {}
  std::unique_ptr<RenderObject> CreateRenderObject() const override;
  void UpdateRenderObject(RenderObject& render) const override;

 private:
  std::vector<TextRun> runs_;
  TextAlign align_;
};

}  // namespace tk

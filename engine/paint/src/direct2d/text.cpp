/*
 * Turns a paragraph of styled runs into one DirectWrite layout, measures it and draws it on a
 * canvas. The runs' text is joined into a single string, and each run's font, spacing and colour
 * are then applied to its range of that string. Measuring comes last, because every setting before
 * it can change the size. If the layout cannot be made, the object stays usable: its metrics are
 * zero and painting does nothing.
 */
#include <algorithm>

#include "paint_backend.h"

namespace engine {
namespace {

// Far wider than any line: "no limit" for DirectWrite, which needs one.
constexpr float kUnbounded = 1.0e6f;

}  // namespace

// Holds what painting needs after construction. A null layout marks failure, and metrics then
// keeps its zeros.
class TextLayoutBackend {
 public:
  ComPtr<IDWriteTextLayout> layout;
  std::vector<CanvasBackend::ColouredRange> colours;
  DWRITE_TEXT_METRICS metrics{};
};

TextLayout::TextLayout(const Fonts& fonts, const Paragraph& paragraph)
    : backend_(std::make_unique<TextLayoutBackend>()) {
  std::wstring text;
  std::vector<DWRITE_TEXT_RANGE> ranges;
  for (const TextRun& run : paragraph.runs) {
    const std::wstring wide = Wide(run.text);
    // Ranges count UTF-16 units, not UTF-8 bytes: runs "é" and "ab" give {0, 1} and {1, 2}, though
    // the first is two bytes long.
    ranges.push_back({static_cast<UINT32>(text.size()), static_cast<UINT32>(wide.size())});
    text += wide;
  }
  IDWriteFactory* dwrite = GetFactories().dwrite.Get();
  // A text format is needed to create the layout, so the first run's style supplies it; the loop
  // below then sets each run's own. An empty paragraph uses the default style.
  const TextStyle first = paragraph.runs.empty() ? TextStyle{} : paragraph.runs.front().style;
  std::wstring family;
  IDWriteFontCollection* collection =
      fonts.Backend().CollectionFor(first.family.empty() ? fonts.InterfaceFamily() : first.family, family);
  ComPtr<IDWriteTextFormat> format;
  if (!dwrite ||
      FAILED(dwrite->CreateTextFormat(family.c_str(), collection,
                                      static_cast<DWRITE_FONT_WEIGHT>(std::clamp(first.weight, 1, 999)),
                                      DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                      static_cast<float>(first.size), L"", format.GetAddressOf())) ||
      FAILED(dwrite->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format.Get(),
                                      paragraph.max_width > 0.0 ? static_cast<float>(paragraph.max_width) : kUnbounded,
                                      kUnbounded, backend_->layout.GetAddressOf()))) {
    backend_->layout.Reset();
    return;
  }
  IDWriteTextLayout* layout = backend_->layout.Get();
  ComPtr<IDWriteTextLayout1> spacing;
  // Letter spacing needs this newer interface; without it spacing stays null and the text is laid
  // out unspaced.
  backend_->layout.As(&spacing);
  double line_height = 0.0;
  for (size_t i = 0; i < paragraph.runs.size(); ++i) {
    const TextStyle& style = paragraph.runs[i].style;
    const DWRITE_TEXT_RANGE range = ranges[i];
    collection = fonts.Backend().CollectionFor(style.family.empty() ? fonts.InterfaceFamily() : style.family, family);
    layout->SetFontCollection(collection, range);
    layout->SetFontFamilyName(family.c_str(), range);
    layout->SetFontWeight(static_cast<DWRITE_FONT_WEIGHT>(std::clamp(style.weight, 1, 999)), range);
    layout->SetFontSize(static_cast<float>(style.size), range);
    // Between characters only: the paragraph's last one gets none, as with Pango.
    DWRITE_TEXT_RANGE spaced = range;
    // With runs of 3 and 4 units, the last range {3, 4} becomes {3, 3}. A run followed only by
    // empty runs also reaches the end and is shortened too.
    if (range.startPosition + range.length == text.size() && spaced.length > 0) --spaced.length;
    if (spacing && style.letter_spacing != 0.0 && spaced.length > 0) {
      spacing->SetCharacterSpacing(0.0f, static_cast<float>(style.letter_spacing), 0.0f, spaced);
    }
    // The tallest run decides for the whole paragraph: 1.5 × 16 = 24 and 1.2 × 30 = 36 give 36.
    if (style.line_height > 0.0) line_height = std::max(line_height, style.line_height * style.size);
    backend_->colours.push_back({range, style.color});
  }
  layout->SetTextAlignment(paragraph.align == TextAlign::kCenter ? DWRITE_TEXT_ALIGNMENT_CENTER
                                                                 : DWRITE_TEXT_ALIGNMENT_LEADING);
  layout->SetWordWrapping(paragraph.max_width > 0.0 ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  if (line_height > 0.0) {
    // Every line that tall, the extra split evenly above and below the font's own line, as Pango does.
    DWRITE_LINE_METRICS line{};
    UINT32 count = 0;
    layout->GetLineMetrics(&line, 1, &count);
    const float height = static_cast<float>(line_height);
    // With a height of 24, a font line of 20 and its baseline at 15, the baseline moves to 15 + 4
    // / 2 = 17. The font's own metrics must be read before this call replaces the spacing.
    layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_UNIFORM, height, line.baseline + (height - line.height) / 2);
  }
  layout->GetMetrics(&backend_->metrics);
  // Without a max width, lines align within the widest.
  if (paragraph.max_width <= 0.0) {
    // Centred text would otherwise sit in the middle of the kUnbounded box, near x = 500000.
    // Narrowing the box moves the lines, so the metrics are taken again.
    layout->SetMaxWidth(backend_->metrics.widthIncludingTrailingWhitespace);
    layout->GetMetrics(&backend_->metrics);
  }
}

// Defaulted here, where TextLayoutBackend is complete and can be destroyed.
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

double TextLayout::Width() const { return backend_->metrics.width; }

double TextLayout::Height() const { return backend_->metrics.height; }

int TextLayout::LineCount() const { return static_cast<int>(backend_->metrics.lineCount); }

void TextLayout::Paint(Canvas& canvas, Point origin) const {
  if (!backend_->layout) return;
  const DWRITE_TEXT_METRICS& m = backend_->metrics;
  const float left = static_cast<float>(origin.x), top = static_cast<float>(origin.y);
  // The box glyphs may reach: the layout's, with room for overhangs.
  const float margin = m.height;
  // An origin of (10, 20), a layout width of 100 and a height of 18 give a box from (-8, 2) to
  // (128, 56).
  const D2D1_RECT_F box{left - margin, top - margin, left + m.layoutWidth + margin, top + m.height + margin};
  canvas.Backend().DrawText(backend_->layout, backend_->colours, origin, box);
}

}  // namespace engine

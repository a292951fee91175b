/*
 * Turns a paragraph's styled runs into one Pango layout that can be measured and painted through
 * cairo. The constructor joins the run texts into a single string, gives each run its attributes
 * over its byte range, then sets alignment and wrapping; the size queries and Paint read that same
 * layout. Lengths enter in logical pixels and are held by Pango as scaled integers, so results are
 * converted back on the way out.
 */
#include "engine/text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "paint_backend.h"

namespace engine {
namespace {

int ToPango(double logical_pixels) { return static_cast<int>(std::lround(logical_pixels * PANGO_SCALE)); }

double FromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// Multiplying by 257 keeps both ends exact: 255 becomes 65535 and 0 stays 0, where a shift by 8
// bits would stop at 65280.
guint16 Channel16(uint8_t channel) { return static_cast<guint16>(channel * 257); }

// Takes ownership of the attribute and applies it to [start, end) bytes.
void Insert(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
  attribute->start_index = static_cast<guint>(start);
  attribute->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, attribute);
}

void AddStyle(PangoAttrList* list, const Fonts& fonts, const TextStyle& style, size_t start, size_t end) {
  PangoFontDescriptionHandle font(pango_font_description_new());
  const std::string& family = style.family.empty() ? fonts.InterfaceFamily() : style.family;
  pango_font_description_set_family(font.get(), family.c_str());
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(std::clamp(style.weight, 100, 1000)));
  // An absolute size is in device units, so style.size means pixels and the font map's resolution
  // does not scale it as it would points.
  pango_font_description_set_absolute_size(font.get(), style.size * PANGO_SCALE);
  Insert(list, pango_attr_font_desc_new(font.get()), start, end);

  const Color& c = style.color;
  Insert(list, pango_attr_foreground_new(Channel16(c.Red()), Channel16(c.Green()), Channel16(c.Blue())), start, end);
  // Pango reads an alpha of 0 as "not set" and draws opaque; the smallest alpha it takes is invisible.
  const long alpha = std::max(1L, std::lround(c.Alpha() * 65535.0));
  Insert(list, pango_attr_foreground_alpha_new(static_cast<guint16>(alpha)), start, end);
  if (style.letter_spacing != 0.0) {
    Insert(list, pango_attr_letter_spacing_new(ToPango(style.letter_spacing)), start, end);
  }
  // The line height is a factor of the font size: 1.5 at size 16 gives 24 pixels, or 24576 Pango
  // units. Zero or less keeps the font's own spacing.
  if (style.line_height > 0.0) {
    Insert(list, pango_attr_line_height_new_absolute(ToPango(style.line_height * style.size)), start, end);
  }
}

PangoRectangle LogicalExtents(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return logical;
}

}  // namespace

class TextLayoutBackend {
 public:
  explicit TextLayoutBackend(PangoLayout* layout) : layout_(layout) {}
  PangoLayout* Layout() const { return layout_.get(); }

 private:
  GObjectHandle<PangoLayout> layout_;
};

TextLayout::TextLayout(const Fonts& fonts, const Paragraph& paragraph)
    : backend_(std::make_unique<TextLayoutBackend>(pango_layout_new(fonts.Backend().Context()))) {
  std::string text;
  PangoAttrListHandle attributes(pango_attr_list_new());
  for (const TextRun& run : paragraph.runs) {
    // Pango's attribute indices count bytes, so string sizes serve directly: runs "Hi " and "you"
    // cover [0, 3) and [3, 6).
    const size_t start = text.size();
    text += run.text;
    AddStyle(attributes.get(), fonts, run.style, start, text.size());
  }
  PangoLayout* layout = backend_->Layout();
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout, attributes.get());
  pango_layout_set_alignment(layout, paragraph.align == TextAlign::kCenter ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  // Without a width the layout breaks only at line breaks in the text. With one, it wraps between
  // words, and inside a word too long for a line.
  if (paragraph.max_width > 0.0) {
    pango_layout_set_width(layout, ToPango(paragraph.max_width));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

double TextLayout::Width() const { return FromPango(LogicalExtents(backend_->Layout()).width); }

double TextLayout::Height() const { return FromPango(LogicalExtents(backend_->Layout()).height); }

int TextLayout::LineCount() const { return pango_layout_get_line_count(backend_->Layout()); }

void TextLayout::Paint(Canvas& canvas, Point origin) const {
  cairo_t* cr = canvas.Backend().Cairo();
  cairo_save(cr);
  // The current point becomes the layout's top left corner, not its baseline.
  cairo_move_to(cr, origin.x, origin.y);
  pango_cairo_show_layout(cr, backend_->Layout());
  cairo_restore(cr);
}

}  // namespace engine

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/color.h"
#include "engine/fonts.h"
#include "engine/geometry.h"

namespace engine {

struct TextStyle {
  std::string family{};         // empty: the interface family of the fonts laid out with
  double size = 14.0;           // logical pixels
  int weight = 400;             // 100..900; 800 is extra bold
  double letter_spacing = 0.0;  // logical pixels added between characters, may be negative
  double line_height = 0.0;     // multiple of size; 0 keeps the font's own line height
  Color color{0xFF000000};
};

struct TextRun {
  std::string text;  // UTF-8
  TextStyle style;
};

enum class TextAlign { kStart, kCenter };

struct Paragraph {
  std::vector<TextRun> runs;
  TextAlign align = TextAlign::kStart;
  // Lines wrap between words to fit, inside a word only when it alone is too wide; 0: no wrapping.
  double max_width = 0.0;
};

// The layout as the paint backend keeps it.
class TextLayoutBackend;

// A laid-out paragraph.
class TextLayout {
 public:
  TextLayout(const Fonts& fonts, const Paragraph& paragraph);
  ~TextLayout();
  TextLayout(TextLayout&&) noexcept;
  TextLayout& operator=(TextLayout&&) noexcept;

  // The widest line.
  double Width() const;
  double Height() const;
  Size GetSize() const { return {Width(), Height()}; }
  int LineCount() const;

  // Draws with the layout's top-left at origin. Lines are aligned within max_width when the
  // paragraph has one, else within the widest line.
  void Paint(Canvas& canvas, Point origin) const;

 private:
  std::unique_ptr<TextLayoutBackend> backend_;
};

}  // namespace engine

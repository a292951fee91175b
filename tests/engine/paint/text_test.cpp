/*
 * Checks font loading and text layout by what can be measured: widths, heights, line counts and,
 * after painting into an image, pixels. The asset fonts are loaded once for the suite and shared
 * through a static pointer, and a helper lays out single-run paragraphs with them. Where a test
 * must tell which face was used, it compares the width of the same word, since another face has
 * other advances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "backend_expectations.h"
#include "engine/canvas.h"
#include "engine/fonts.h"
#include "engine/image.h"
#include "engine/text.h"

namespace engine {
namespace {

class TextTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = new std::optional<Fonts>(LoadFonts(QT_ASSET_DIR)); }
  static void TearDownTestSuite() { delete fonts_; }

  // A fatal failure here makes googletest skip the test's body, so the bodies may write **fonts_:
  // the first star reaches the optional, the second the fonts in it.
  void SetUp() override { ASSERT_TRUE(*fonts_) << "no fonts in " << QT_ASSET_DIR; }

  // Lays out a paragraph of one run. A max_width of 0 leaves the text on one line, which the
  // wrapping test uses to learn its full width.
  static TextLayout Layout(const std::string& text, const TextStyle& style, double max_width = 0,
                           TextAlign align = TextAlign::kStart) {
    return TextLayout(**fonts_, Paragraph{{{text, style}}, align, max_width});
  }

  static std::optional<Fonts>* fonts_;
};

std::optional<Fonts>* TextTest::fonts_ = nullptr;

TEST(FontsTest, AFolderWithoutFontsGivesNothing) {
  const auto empty = std::filesystem::path(testing::TempDir()) / "engine_paint_no_fonts";
  std::filesystem::create_directories(empty / "fonts");
  // The first folder exists but holds no font, the second does not exist; both give an empty
  // optional.
  EXPECT_FALSE(LoadFonts(empty));
  EXPECT_FALSE(LoadFonts(empty / "missing"));
}

// Families the asset folder lacks fall back to its fonts, never to the system's.
TEST_F(TextTest, OnlyTheAssetFontsAreUsed) {
  TextStyle system_family;
  system_family.family = "DejaVu Sans";
  EXPECT_EQ(Layout("Hamburgefonstiv", system_family).Width(), Layout("Hamburgefonstiv", {}).Width());
}

// The desktop's family joins the asset fonts when the system has it; an alias resolves to a real family;
// a family the system lacks leaves the bundled Inter.
TEST_F(TextTest, TheDesktopFamilyIsUsedWhenTheSystemHasIt) {
  const double inter = Layout("Hamburgefonstiv", {}).Width();
  const std::string family = Backend().desktop_family;
  const std::optional<Fonts> with_desktop = LoadFonts(QT_ASSET_DIR, family);
  ASSERT_TRUE(with_desktop);
  // The desktop may name a substitute of the family, which resolves to the family itself.
  EXPECT_NE(with_desktop->InterfaceFamily(), "Inter");
  // The style names no family, so the text takes the interface family of the fonts it is laid out
  // with. More than a pixel of difference from Inter shows that another face was really used.
  const double desktop = TextLayout(*with_desktop, Paragraph{{{"Hamburgefonstiv", {}}}}).Width();
  EXPECT_GT(std::abs(desktop - inter), 1.0);

  // Null where the backend has no alias to test; this part is then skipped.
  if (const char* generic = Backend().generic_family) {
    const std::optional<Fonts> alias = LoadFonts(QT_ASSET_DIR, generic);
    ASSERT_TRUE(alias);
    EXPECT_NE(alias->InterfaceFamily(), generic);
    EXPECT_NE(alias->InterfaceFamily(), "Inter");
  }

  const std::optional<Fonts> missing = LoadFonts(QT_ASSET_DIR, "No Such Family On This System");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->InterfaceFamily(), "Inter");
  EXPECT_EQ(TextLayout(*missing, Paragraph{{{"Hamburgefonstiv", {}}}}).Width(), inter);
}

// The expected height is 32 * 1.21 = 38.7. The same size read as points at 96 dpi would give about
// 51.6, far outside the tolerance.
TEST_F(TextTest, SizeIsInLogicalPixels) {
  TextStyle style;
  style.size = 32;
  const TextLayout layout = Layout("Quenlore", style);
  EXPECT_EQ(layout.LineCount(), 1);
  // Inter's line is about 1.21 em; a size read as points would be a third taller.
  EXPECT_NEAR(layout.Height(), 32 * 1.21, 1.0);
}

TEST_F(TextTest, HeavierWeightsUseHeavierFaces) {
  TextStyle regular, extra_bold;
  extra_bold.weight = 800;
  // If the weight were ignored, both widths would be equal.
  EXPECT_GT(Layout("Quenlore", extra_bold).Width(), Layout("Quenlore", regular).Width() + 3);
}

TEST_F(TextTest, LetterSpacingIsAddedBetweenCharactersInLogicalPixels) {
  TextStyle tight;
  tight.letter_spacing = -0.6;
  const std::string text = "Tesse";
  const double difference = Layout(text, {}).Width() - Layout(text, tight).Width();
  // Five characters have four gaps, so the text shrinks by 4 * 0.6 = 2.4. Spacing after the last
  // character as well would make it 3.0. The size in bytes is the number of characters only
  // because the text is ASCII.
  EXPECT_NEAR(difference, 0.6 * static_cast<double>(text.size() - 1), 0.01);
}

TEST_F(TextTest, WrapsToTheMaxWidthWithTheLineHeight) {
  TextStyle style;
  style.size = 15;
  style.line_height = 1.5;
  const std::string text = "one two three four five six seven eight nine ten";
  const TextLayout unwrapped = Layout(text, style);
  EXPECT_EQ(unwrapped.LineCount(), 1);
  // The line height is a multiple of the size, 15 * 1.5 = 22.5, and is not rounded to whole
  // pixels.
  EXPECT_EQ(unwrapped.Height(), 22.5);

  // Two lines of this width hold about 80 % of the text, so a third is needed, with room to spare
  // for uneven breaks.
  const TextLayout wrapped = Layout(text, style, unwrapped.Width() / 2.5);
  EXPECT_EQ(wrapped.LineCount(), 3);
  EXPECT_EQ(wrapped.Height(), 3 * 22.5);
  EXPECT_LE(wrapped.Width(), unwrapped.Width() / 2.5);
}

TEST_F(TextTest, RunsKeepTheirOwnColours) {
  Image image = *Image::Create(240, 50);
  Canvas canvas(image);
  canvas.Clear(Color(0xFF1B1917));
  TextStyle first, second;
  first.size = second.size = 32;
  first.weight = second.weight = 800;
  first.color = Color(0xFFFFFFFF);
  second.color = Color(0xFFE08A5F);
  const TextLayout layout(**fonts_, Paragraph{{{"Quen", first}, {"lore", second}}});
  layout.Paint(canvas, {4, 4});

  // Glyph stems are wide enough to hold pixels of exactly the run's colour.
  const double split = 4 + Layout("Quen", first).Width();
  int white_left = 0, white_right = 0, accent_left = 0, accent_right = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const uint32_t pixel = image.PixelAt(x, y);
      const bool left = x < split;
      // Only exact matches count, so edge pixels blended with the background are left out. A run
      // painted in the other's colour would show up on the wrong side of the split.
      if (pixel == 0xFFFFFFFF) ++(left ? white_left : white_right);
      if (pixel == 0xFFE08A5F) ++(left ? accent_left : accent_right);
    }
  }
  EXPECT_GT(white_left, 50);
  EXPECT_GT(accent_right, 50);
  EXPECT_EQ(white_right, 0);
  EXPECT_EQ(accent_left, 0);
}

TEST_F(TextTest, AFullyTransparentColourDrawsNothing) {
  Image image = *Image::Create(120, 50);
  Canvas canvas(image);
  canvas.Clear(Color(0xFF1B1917));
  TextStyle style;
  style.size = 32;
  style.color = Color(0xFFFFFFFF).WithOpacity(0);
  Layout("Tesse", style).Paint(canvas, {4, 4});
  for (int y = 0; y < image.Height(); ++y) {
    // The assertion is fatal, so the first changed pixel ends the test instead of up to 6000 being
    // reported.
    for (int x = 0; x < image.Width(); ++x) ASSERT_EQ(image.PixelAt(x, y), 0xFF1B1917u) << x << "," << y;
  }
}

TEST_F(TextTest, CentredLinesSitInTheMiddleOfTheMaxWidth) {
  Image image = *Image::Create(200, 30);
  Canvas canvas(image);
  Layout("Centre", {}, 200, TextAlign::kCenter).Paint(canvas, {0, 0});
  // The bounds start crossed, at 200 and -1, so an image without ink fails the check that right >=
  // left.
  int left = image.Width(), right = -1;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      // The canvas is not cleared here: the test relies on a new image being transparent, and
      // takes a pixel with any alpha in its top byte as ink.
      if (image.PixelAt(x, y) >> 24) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  ASSERT_GE(right, left);
  EXPECT_GT(left, 60);
  // Compares the empty columns on each side: `left` of them before the ink and 200 - 1 - right
  // after it.
  EXPECT_NEAR(left, image.Width() - 1 - right, 2);
}

}  // namespace
}  // namespace engine

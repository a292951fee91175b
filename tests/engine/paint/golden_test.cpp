/*
 * Renders text and stroked shapes and compares the whole image with a stored golden, within the
 * tolerance the backend asks for. Every test runs at ratios 1.0 and 1.5: SetUp makes a fresh image
 * and a canvas scaled to the ratio, the test draws in logical coordinates, and ExpectGolden
 * compares the result with the golden for that ratio. The fonts are loaded once and shared by all
 * tests of the suite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "backend_expectations.h"
#include "engine/canvas.h"
#include "engine/fonts.h"
#include "engine/image.h"
#include "engine/path.h"
#include "engine/text.h"
#include "support/golden.h"

namespace engine {
namespace {

constexpr Size kLogical{400, 120};
constexpr Color kBackground{0xFF1B1917};
constexpr Color kAccent{0xFFE08A5F};
constexpr Color kWhite{0xFFFFFFFF};

// Each golden is drawn at 400x120 logical pixels, once per device pixel ratio.
class GoldenTest : public testing::TestWithParam<double> {
 protected:
  // Loading may fail, so the pointer holds an optional, and SetUp stops each test before it would
  // use missing fonts.
  static void SetUpTestSuite() { fonts_ = new std::optional<Fonts>(LoadFonts(QT_ASSET_DIR)); }
  static void TearDownTestSuite() { delete fonts_; }

  void SetUp() override {
    ASSERT_TRUE(*fonts_);
    // The logical size times the ratio, rounded: 400 x 120 at 1.5 gives 600 x 180 pixels.
    image_ = Image::Create(static_cast<int>(std::lround(kLogical.width * GetParam())),
                           static_cast<int>(std::lround(kLogical.height * GetParam())));
    ASSERT_TRUE(image_);
    canvas_.emplace(*image_, GetParam());
    canvas_->Clear(kBackground);
  }

  // Centres the paragraph's box (max_width wide) in the image.
  void PaintCentred(const Paragraph& paragraph) {
    const TextLayout layout(**fonts_, paragraph);
    layout.Paint(*canvas_, {(kLogical.width - paragraph.max_width) / 2, (kLogical.height - layout.Height()) / 2});
  }

  void ExpectGolden(const std::string& name) {
    // Every ratio other than 1.0 gets the "_1.5x" suffix, so a third ratio would need a suffix of
    // its own here.
    test_support::ExpectMatchesGolden(*image_, name + (GetParam() == 1.0 ? "_1x" : "_1.5x"), Backend().golden);
  }

  static std::optional<Fonts>* fonts_;
  std::optional<Image> image_;
  // Declared after image_ so that it is destroyed first, since it draws into that image.
  std::optional<Canvas> canvas_;
};

std::optional<Fonts>* GoldenTest::fonts_ = nullptr;

TEST_P(GoldenTest, TwoColourTitle) {
  TextStyle style{.size = 32, .weight = 800, .letter_spacing = -0.6, .color = kWhite};
  TextStyle accent = style;
  accent.color = kAccent;
  PaintCentred({{{"Quenlore ", style}, {"Tesse", accent}}, TextAlign::kCenter, kLogical.width});
  ExpectGolden("title");
}

TEST_P(GoldenTest, WrappedCentredText) {
  const TextStyle style{.size = 15, .line_height = 1.5, .color = Color(0xFFD9D4CF)};
  PaintCentred({{{"Everything you write stays on this computer, in a folder you choose. Nothing leaves it "
                  "unless you send it.",
                  style}},
                TextAlign::kCenter,
                320});
  ExpectGolden("wrapped");
}

TEST_P(GoldenTest, GridAndTracedOutline) {
  if (const char* gap = Backend().stroke_style_gap) GTEST_SKIP() << gap;
  const Paint grid{.color = kWhite.WithOpacity(0.08), .style = PaintStyle::kStroke, .stroke_width = 1};
  // Starting at 0.5 lets a line of width 1 fill exactly one pixel column at ratio 1.0. At 1.5 the
  // first line ends at 1.5 pixels, so the edge shading is part of the golden.
  for (double x = 0.5; x < kLogical.width; x += 20) canvas_->DrawLine({x, 0}, {x, kLogical.height}, grid);
  for (double y = 0.5; y < kLogical.height; y += 20) canvas_->DrawLine({0, y}, {kLogical.width, y}, grid);

  canvas_->DrawRRect({{150, 30, 220, 60}, 12}, Paint{.color = kAccent.WithOpacity(0.3)});
  canvas_->DrawRRect({{150, 30, 220, 60}, 12},
                     Paint{.color = kAccent, .style = PaintStyle::kStroke, .stroke_width = 1.5});

  Path chevron;
  chevron.MoveTo({64, 24});
  for (Point p : {Point{106, 104}, {88, 104}, {64, 62}, {40, 104}, {22, 104}}) chevron.LineTo(p);
  chevron.Close();
  const PathMeasure measure(chevron);
  // Takes the first 70 percent of the closed outline, leaving two open ends where the round caps
  // show.
  const Path traced = measure.Extract(0, 0, measure.Length(0) * 0.7);
  canvas_->DrawPath(traced, Paint{.color = kWhite,
                                  .style = PaintStyle::kStroke,
                                  .stroke_width = 6,
                                  .cap = StrokeCap::kRound,
                                  .join = StrokeJoin::kRound});
  ExpectGolden("outline");
}

// The names spell 1.5 as "x1_5" because GoogleTest allows only letters, digits and underscores in
// them.
INSTANTIATE_TEST_SUITE_P(Ratios, GoldenTest, testing::Values(1.0, 1.5),
                         [](const testing::TestParamInfo<double>& info) { return info.param == 1.0 ? "x1" : "x1_5"; });

}  // namespace
}  // namespace engine

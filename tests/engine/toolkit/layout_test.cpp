/*
 * Checks where layout widgets put a marked box, and how widgets follow changes of the view, its
 * bottom inset and the interface font. Most cases are rows of one table: each builds a tree, runs
 * it in a 200 x 100 view and compares the painted rectangle of the object labelled "mark". The
 * tests after the table change the harness and pump before they look again.
 */
#include "toolkit/layout.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/toolkit_harness.h"
#include "test_widgets.h"
#include "toolkit/media_query.h"
#include "toolkit/text.h"

namespace tk {
namespace {

using testing::PaintedRect;

// The size is a wish that a tight parent overrides, which is why some cases ask for 10 x 10 or 500
// x 500 and expect the whole area.
WidgetPtr Box(double width, double height) { return Make<SizedBox>(width, height); }
// PaintedRect looks the object up by this label, so a tree should carry it once.
WidgetPtr Mark(WidgetPtr child) { return Make<Semantics>("mark", std::move(child)); }

struct LayoutCase {
  const char* name;
  std::function<WidgetPtr()> tree;
  Rect expected;  // of the marked object, in a 200 x 100 view
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the case.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, PlacesTheMarkedBox) {
  test_support::ToolkitHarness harness({200, 100});
  harness.Run(GetParam().tree());
  EXPECT_EQ(PaintedRect(harness.root(), "mark"), GetParam().expected);
}

// Rectangles are left, top, width, height. The two MaxWidth cases differ only in their parent:
// under Center the box is 120 wide and starts at (200 - 120) / 2 = 40, while the view itself
// forces 200 x 100 on it and the limit gives way.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutTable,
    ::testing::Values(
        LayoutCase{"StackLayerFillsTheView",
                   [] {
                     return Make<Stack>(std::vector<WidgetPtr>{Box(10, 10), Mark(Box(10, 10))});
                   },
                   {0, 0, 200, 100}},
        LayoutCase{"CenterKeepsTheChildSize", [] { return Center(Mark(Box(40, 20))); }, {80, 40, 40, 20}},
        LayoutCase{"AlignBottomRight", [] { return Make<Align>(1, 1, Mark(Box(40, 20))); }, {160, 80, 40, 20}},
        LayoutCase{"AlignTopLeftWithPadding",
                   [] {
                     return Make<Align>(-1, -1, Make<Padding>(EdgeInsets{10, 5, 3, 2}, Mark(Box(40, 20))));
                   },
                   {10, 5, 40, 20}},
        LayoutCase{"PaddingShrinksAFilledArea",
                   [] { return Make<Padding>(EdgeInsets::All(8), Mark(Box(500, 500))); },
                   {8, 8, 184, 84}},
        // The column is 40 x (10 + 6 + 10) and centred; narrower children are centred within it.
        LayoutCase{"ColumnCentresAndGaps",
                   [] {
                     // The column, 40 x 26, starts at (80, 37). The marked box is 20 wide, so it
                     // sits 10 further in, at 90, and below 10 of box and 6 of gap, at 53.
                     return Center(Column({Box(40, 10), Gap(6), Mark(Box(20, 10))}));
                   },
                   {90, 53, 20, 10}},
        LayoutCase{"ColumnTakesOnlyItsContentHeight",
                   [] {
                     return Center(Mark(Column({Box(30, 10), Gap(4), Box(30, 10)})));
                   },
                   {85, 38, 30, 24}},
        LayoutCase{"RowLaysOutAlongTheWidth",
                   [] {
                     // The row is 60 x 20 and starts at (70, 40); the marked box comes after 30 of
                     // box and 10 of gap, at 110.
                     return Center(Row({Box(30, 10), Gap(10), Mark(Box(20, 20))}));
                   },
                   {110, 40, 20, 20}},
        LayoutCase{"MaxWidthNarrowsLooseRoom",
                   [] { return Center(Mark(Make<MaxWidth>(120, Box(kInfinity, 10)))); },
                   {40, 45, 120, 10}},
        LayoutCase{"MaxWidthYieldsToATightParent",
                   [] { return Mark(Make<MaxWidth>(120, Box(kInfinity, 10))); },
                   {0, 0, 200, 100}},
        LayoutCase{"TranslateMovesPaintNotLayout",
                   [] {
                     // Center places the box at (80, 40) as if nothing moved it, and the offset is
                     // added on painting: 85 and 33.
                     return Center(Make<Translate>(Offset{5, -7}, Mark(Box(40, 20))));
                   },
                   {85, 33, 40, 20}},
        LayoutCase{"SafeAreaKeepsClearOfTheBottomInsetWhenThereIsNone",
                   [] { return Make<SafeArea>(Mark(Box(500, 500))); },
                   {0, 0, 200, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafeArea, FollowsTheBottomInsetAsItChanges) {
  test_support::ToolkitHarness harness({200, 100});
  harness.Run(Make<SafeArea>(Make<Semantics>("mark", Box(500, 500))));
  harness.SetBottomInset(30);
  // The inset takes effect with the pump: 100 - 30 leaves a height of 70.
  harness.Pump(20);
  EXPECT_EQ(PaintedRect(harness.root(), "mark"), (Rect{0, 0, 200, 70}));
}

TEST(MediaQuery, RebuildsReadersWhenTheViewChanges) {
  test_support::ToolkitHarness harness({200, 100}, 1.0);
  std::vector<ViewData> seen;
  harness.Run(Make<Builder>([&](BuildContext& context) {
    seen.push_back(MediaQueryOf(context));
    return Box(1, 1);
  }));
  // Both the size and the ratio change, yet one rebuild is expected for the two. The frame becomes
  // 300 x 1.5 = 450 pixels wide.
  harness.SetView({300, 120}, 1.5);
  harness.Pump(20);
  harness.Pump(100);  // nothing changes: no rebuild
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (ViewData{{200, 100}, 1.0, 0}));
  EXPECT_EQ(seen[1], (ViewData{{300, 120}, 1.5, 0}));
  EXPECT_EQ(harness.last_frame().Width(), 450);
}

// Text whose style names no family follows the desktop's interface font from the frame after a font
// change, and goes back to the bundled Inter when the desktop names a family the system lacks.
TEST(InterfaceFontTest, TheFrameAfterAFontChangeMeasuresTheTextInTheNewFamily) {
  test_support::ToolkitHarness harness({400, 100});
  const std::string sample = "Hamburgefonstiv";
  // Center keeps the constraints loose, so the marked width is that of the text and not the 400 of
  // the view.
  harness.Run(Center(Mark(Make<Text>(sample, TextStyle{}, TextAlign::kStart))));
  const auto width = [&] { return PaintedRect(harness.root(), "mark").width; };
  // Lays the sample out directly, with the family named in the style, as a reference that does not
  // depend on the interface font.
  const auto measured = [&](const std::string& family) {
    TextStyle style;
    style.family = family;
    return engine::TextLayout(DefaultFonts(), engine::Paragraph{{{sample, style}}}).Width();
  };
  const double inter = width();
  EXPECT_DOUBLE_EQ(inter, measured("Inter"));

  harness.ChangeFonts("DejaVu Sans");
  EXPECT_DOUBLE_EQ(width(), inter) << "nothing changes before the next frame";
  harness.Pump(20);
  EXPECT_EQ(DefaultFonts().InterfaceFamily(), "DejaVu Sans");
  EXPECT_DOUBLE_EQ(width(), measured("DejaVu Sans"));
  // Guards the check above: if both families gave the same width, a text that never changed its
  // font would pass too.
  EXPECT_NE(width(), inter);

  harness.ChangeFonts("No Such Family On This System");
  harness.Pump(20);
  EXPECT_EQ(DefaultFonts().InterfaceFamily(), "Inter");
  EXPECT_DOUBLE_EQ(width(), inter);
}

}  // namespace
}  // namespace tk

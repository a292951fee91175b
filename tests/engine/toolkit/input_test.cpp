/*
 * Sends taps, drags, wheel turns and pointer moves to small trees and checks which target was hit,
 * how far a scroll view moved and which cursor is shown. Targets count their taps in integers
 * owned by the test, while scroll offsets are read from the render object, found through a
 * semantics label around it. Where a check depends on the new layout or painted place, a pump
 * comes before it.
 */
#include <gtest/gtest.h>

#include "support/toolkit_harness.h"
#include "test_widgets.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"
#include "toolkit/scroll_view.h"

namespace tk {
namespace {

using testing::PaintedRect;
using testing::TapBox;

struct HitCase {
  const char* name;
  std::function<WidgetPtr(WidgetPtr)> wrap;  // around a 40 x 40 target at the view's top-left
  Point tap;
  // Taps the target should have counted after the one tap: 0 means that it was not reached.
  int taps;
};

TEST(HitTest, ReachesTargetsThroughWrappers) {
  const HitCase cases[] = {
      {"plain", [](WidgetPtr w) { return w; }, {20, 20}, 1},
      {"plain, outside", [](WidgetPtr w) { return w; }, {50, 20}, 0},
      {"translated, at the new place",
       [](WidgetPtr w) {
         return Make<Translate>(Offset{100, 10}, w);
       },
       {130, 30},
       1},
      {"translated, at the old place",
       [](WidgetPtr w) {
         return Make<Translate>(Offset{100, 10}, w);
       },
       {20, 5},
       0},
      {"half transparent", [](WidgetPtr w) { return Make<Opacity>(0.5, w); }, {20, 20}, 1},
      {"transparent but taking input", [](WidgetPtr w) { return Make<Opacity>(0.0, w); }, {20, 20}, 1},
      {"opacity ignoring the pointer", [](WidgetPtr w) { return Make<Opacity>(1.0, w, true); }, {20, 20}, 0},
      {"ignore pointer", [](WidgetPtr w) { return Make<IgnorePointer>(true, w); }, {20, 20}, 0},
      {"ignore pointer off", [](WidgetPtr w) { return Make<IgnorePointer>(false, w); }, {20, 20}, 1},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    int taps = 0;
    test_support::ToolkitHarness harness({200, 100});
    // Align lets the target keep its 40 x 40; directly under the view it could be stretched to the
    // whole 200 x 100, and the taps meant to fall outside would hit it.
    harness.Run(Make<Align>(-1, -1, c.wrap(Make<TapBox>(Size{40, 40}, &taps))));
    harness.Tap(c.tap.x, c.tap.y);
    EXPECT_EQ(taps, c.taps);
  }
}

// A 100-high view over a column of five 40-high rows (200 high): up to 100 of scrolling.
class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<WidgetPtr> rows;
    for (int i = 0; i < 5; ++i)
      rows.push_back(Make<Semantics>("row" + std::to_string(i), Make<TapBox>(Size{80, 40}, &taps_[i])));
    harness_.Run(Make<Semantics>("view", Make<ScrollView>(Column(std::move(rows)))));
    // The cast is unchecked: it relies on the scroll view being the direct child of the labelled
    // object, so a widget put between the two would break it. The tree in harness_ owns the
    // object.
    view_ = static_cast<RenderScrollView*>(testing::FindLabelled(harness_.root(), "view")->children().front());
  }

  test_support::ToolkitHarness harness_{{80, 100}};
  int taps_[5] = {};
  RenderScrollView* view_ = nullptr;
};

TEST_F(ScrollTest, WheelScrollsWithinBoundsAndMovesPaintAndHits) {
  harness_.Wheel(40, 50, 50);
  harness_.Pump(17);
  EXPECT_EQ(view_->scroll_offset(), 50);
  // Row 2 starts at 80 in the column, less the 50 scrolled. Unscrolled, the tap below at 35 would
  // land on row 0.
  EXPECT_EQ(PaintedRect(harness_.root(), "row2").top, 30);
  harness_.Tap(40, 35);  // row 2 shows at 30..70
  EXPECT_EQ(taps_[2], 1);
  // 50 + 500 stops at 100, the 200 of content less the 100 of view. The offset is already clamped
  // here, without a pump.
  harness_.Wheel(40, 50, 500);
  EXPECT_EQ(view_->scroll_offset(), 100);
  harness_.Wheel(40, 50, -500);
  EXPECT_EQ(view_->scroll_offset(), 0);
}

TEST_F(ScrollTest, DraggingScrollsAndTakesThePressFromWhatIsInside) {
  harness_.PointerDown(40, 90);  // on row 2
  harness_.PointerMove(40, 87);  // within the slop
  EXPECT_EQ(view_->scroll_offset(), 0);
  // The offset counts from the press, not from where the slop was passed: 90 - 30 gives 60, not
  // 57. Row 2 moves along to 20..60, so the release at 30 is still on it and only the drag can
  // keep the tap from counting.
  harness_.PointerMove(40, 30);
  harness_.Pump(17);
  harness_.PointerUp(40, 30);  // row 2 is under the pointer again, but the press was a drag
  EXPECT_EQ(view_->scroll_offset(), 60);
  EXPECT_EQ(taps_[2], 0);
  harness_.Pump(17);
  harness_.Tap(40, 10);
  EXPECT_EQ(taps_[1], 1) << "row 1 shows at -20..20 once scrolled by 60";
}

TEST(ScrollView, OnlyTheVisiblePartIsHit) {
  int taps[3] = {};
  test_support::ToolkitHarness harness({80, 200});
  std::vector<WidgetPtr> rows;
  for (int& t : taps) rows.push_back(Make<TapBox>(Size{80, 60}, &t));
  harness.Run(Make<Align>(-1, -1, Make<SizedBox>(80, 100, Make<ScrollView>(Column(std::move(rows))))));
  harness.Tap(40, 150);  // below the view, where the last row would be if not clipped
  // The second row lies at 60..120 and is cut at 100, so 90 still hits it. This shows that taps do
  // arrive, and that the miss above comes from the clipping.
  harness.Tap(40, 90);
  EXPECT_EQ(taps[2], 0);
  EXPECT_EQ(taps[1], 1);
}

TEST(ScrollView, ContentThatFitsTakesItsOwnHeightAndDoesNotScroll) {
  test_support::ToolkitHarness harness({80, 100});
  // Center leaves the height loose, so the view can shrink to its content. It then lies at 35..65,
  // which puts the wheel at 50 on it: the offset stays 0 for want of range, not because the wheel
  // missed.
  harness.Run(Center(Make<Semantics>("view", Make<ScrollView>(Make<SizedBox>(80, 30)))));
  auto* view = static_cast<RenderScrollView*>(testing::FindLabelled(harness.root(), "view")->children().front());
  EXPECT_EQ(view->size(), (Size{80, 30}));
  harness.Wheel(40, 50, 20);
  EXPECT_EQ(view->scroll_offset(), 0);
}

TEST(ScrollView, OffsetIsClampedWhenTheBoxGrows) {
  test_support::ToolkitHarness harness({80, 100});
  harness.Run(Make<Semantics>("view", Make<ScrollView>(Make<SizedBox>(80, 300))));
  auto* view = static_cast<RenderScrollView*>(testing::FindLabelled(harness.root(), "view")->children().front());
  harness.Wheel(40, 50, 1000);
  EXPECT_EQ(view->scroll_offset(), 200);
  // The range shrinks from 300 - 100 = 200 to 300 - 250 = 50, and the old offset has to follow
  // once the pump has laid the tree out again.
  harness.SetView({80, 250}, 1);
  harness.Pump(17);
  EXPECT_EQ(view->scroll_offset(), 50);
}

TEST(ScrollView, AShortPressStaysAPress) {
  int taps = 0;
  test_support::ToolkitHarness harness({80, 100});
  // The content is taller than the view, so a drag could scroll it. The 3 moved below stay within
  // the slop, and the press remains a tap.
  harness.Run(Make<ScrollView>(Column({Make<TapBox>(Size{80, 300}, &taps)})));
  harness.PointerDown(40, 50);
  harness.PointerMove(40, 47);
  harness.PointerUp(40, 47);
  EXPECT_EQ(taps, 1);
}

TEST(Cursor, FollowsWhatIsUnderThePointer) {
  test_support::ToolkitHarness harness({200, 100});
  harness.Run(Center(Make<FilledButton>(nullptr, "Go", [] {})));
  harness.PointerMove(100, 50);
  EXPECT_EQ(harness.pipeline().cursor(), Cursor::kClick);
  EXPECT_EQ(harness.pointer_shapes(), std::vector{engine::PointerShape::kClick}) << "the view is told";
  harness.PointerMove(101, 50);
  EXPECT_EQ(harness.pointer_shapes().size(), 1u) << "only changes";
  harness.PointerMove(2, 2);
  EXPECT_EQ(harness.pipeline().cursor(), Cursor::kBasic);
  EXPECT_EQ(harness.pointer_shapes().back(), engine::PointerShape::kBasic);
}

}  // namespace
}  // namespace tk

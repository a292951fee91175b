/*
 * Runs widgets in a harness that feeds them pointer and key input and pumps time forward, then
 * checks pixels, counters and the state of render objects. Several trees hang from a Knob, whose
 * setter rebuilds them with another number; the new description takes effect at a frame, so a Pump
 * comes between the setter and the checks. Pump counts in milliseconds, while the durations given
 * to animations and messages are in microseconds. The notifier and the colour scheme are tested
 * directly, without a tree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/toolkit_harness.h"
#include "test_widgets.h"
#include "toolkit/animated_opacity.h"
#include "toolkit/back_handler.h"
#include "toolkit/button.h"
#include "toolkit/custom_paint.h"
#include "toolkit/layout.h"
#include "toolkit/messages.h"
#include "toolkit/notifier.h"
#include "toolkit/theme.h"

namespace tk {
namespace {

using testing::Knob;

// Counts its calls; draws the same thing for the same `version`.
class CountingPainter final : public Painter {
 public:
  // The count lives in the test, since each rebuild makes a new painter and a count kept inside
  // would start again.
  CountingPainter(int version, int* calls) : version_(version), calls_(calls) {}
  void Paint(Canvas& canvas, Size size) const override {
    ++*calls_;
    canvas.DrawRect({0, 0, size.width, size.height}, engine::Paint{.color = Color{0xFF102030}});
  }
  bool ShouldRepaint(const Painter& previous) const override {
    // The cast is unchecked, so the previous painter has to be a CountingPainter too; the test
    // using it never swaps in another kind.
    return static_cast<const CountingPainter&>(previous).version_ != version_;
  }

 private:
  int version_;
  int* calls_;
};

// A fixed box that counts its layouts.
class RenderCountingBox final : public RenderObject {
 public:
  // Has to be set by Configure before the first layout, which dereferences it without a check.
  int* layouts = nullptr;

 protected:
  Size PerformLayout(const Constraints& constraints) override {
    ++*layouts;
    return constraints.Constrain({10, 10});
  }
};

class CountingBox final : public SingleChildRenderWidget<RenderCountingBox> {
 public:
  explicit CountingBox(int* layouts) : layouts_(layouts) {}
  void Configure(RenderCountingBox& render) const override { render.layouts = layouts_; }

 private:
  int* layouts_;
};

TEST(Frames, ARebuildLaysOutAndPaintsOnlyWhatChanged) {
  int layouts = 0;
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({100, 100});
  // Beside the counted box, one whose colour is v / 10 and whose width is 10 + v % 10.
  harness.Run(Make<Knob>(
      [&](int v) {
        // Starting from v = 0, 10 changes only the colour (0xFF000000 to 0xFF000001, width still
        // 10), and 11 then changes only the width (10 to 11). Each step therefore tests one kind
        // of change.
        return Row(
            {Make<CountingBox>(&layouts), Make<ColoredBox>(Color(0xFF000000u + static_cast<std::uint32_t>(v / 10)),
                                                           Make<SizedBox>(10.0 + v % 10, 10.0))});
      },
      &set));
  const int frames = harness.frames_drawn();
  EXPECT_EQ(layouts, 1);

  set(0);
  harness.Pump(20);
  EXPECT_EQ(harness.frames_drawn(), frames) << "the same description again draws no frame";
  set(10);
  harness.Pump(20);
  EXPECT_EQ(harness.frames_drawn(), frames + 1) << "a new colour is painted";
  set(11);
  harness.Pump(20);
  EXPECT_EQ(harness.frames_drawn(), frames + 2) << "a new width is painted";
  EXPECT_EQ(layouts, 1) << "the neighbour changed, not the counted box's constraints";
  // The counted box holds no text, but a font change lays out the whole tree, not just what shows
  // text.
  harness.ChangeFonts("DejaVu Sans");
  harness.Pump(20);
  EXPECT_EQ(layouts, 2) << "new fonts measure everything again";
}

TEST(CustomPaint, PainterRunsAgainOnlyWhenItSaysSoOrTheSizeChanges) {
  int calls = 0;
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({100, 100});
  // The knob: painter version * 100 + how much wider than 10 the box is.
  harness.Run(Make<Knob>(
      [&](int v) {
        // 0 gives version 0 and width 10, 100 gives version 1 at the same width, and 105 keeps
        // version 1 but widens the box to 15. The painter object is new each time, so only
        // ShouldRepaint can tell that two of them draw the same.
        return Center(Make<CustomPaint>(std::make_shared<CountingPainter>(v / 100, &calls),
                                        Size{static_cast<double>(10 + v % 100), 10}));
      },
      &set));
  EXPECT_EQ(calls, 1);
  set(0);  // a new painter that draws the same: nothing to paint, the frame shown stays
  harness.Pump(17);
  EXPECT_EQ(harness.frames_drawn(), 1);
  EXPECT_EQ(calls, 1);
  // The 10 by 10 box is centred in 100 by 100 and covers 45 to 55, so this pixel is inside it.
  EXPECT_EQ(harness.last_frame().PixelAt(50, 50), 0xFF102030u);
  set(100);  // draws something else
  harness.Pump(17);
  EXPECT_EQ(calls, 2);
  set(105);  // same painter, another size
  harness.Pump(17);
  EXPECT_EQ(calls, 3);
}

TEST(CustomPaint, DrawingOutsideTheBoxShows) {
  class Overhang final : public Painter {
   public:
    void Paint(Canvas& canvas, Size) const override {
      // In the box's own coordinates this spans -10 to -5, which is 30 to 35 on the view. Pixel 32
      // is thus painted only if drawing is not clipped to the box.
      canvas.DrawRect({-10, -10, 5, 5}, engine::Paint{.color = Color{0xFFFF0000}});
    }
    bool ShouldRepaint(const Painter&) const override { return false; }
  };
  test_support::ToolkitHarness harness({100, 100});
  harness.Run(Center(Make<CustomPaint>(std::make_shared<Overhang>(), Size{20, 20})));
  EXPECT_EQ(harness.last_frame().PixelAt(32, 32), 0xFFFF0000u);  // the box starts at 40
}

// The frame after a change builds it; the clock counts from the frame after that (33.333 ms).
TEST(AnimatedOpacity, FollowsTheCurveFromTheShownValueToTheNewOne) {
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({100, 100});
  harness.Run(Make<Knob>(
      [](int v) {
        return Make<AnimatedOpacity>(v == 0 ? 1.0 : 0.0, 400'000, engine::curves::kEaseInOut, Make<SizedBox>(10, 10));
      },
      &set));
  // The unchecked cast relies on the fade's render object being the root: the Knob around it adds
  // none of its own.
  auto* render = static_cast<RenderOpacity*>(harness.root());
  EXPECT_EQ(render->opacity(), 1.0) << "no animation at creation";
  EXPECT_EQ(harness.frames_drawn(), 1);
  set(1);
  // (233.333 - 33.333) / 400 is 0.5.
  harness.Pump(240);  // last frame at 233.333 ms: half the duration
  EXPECT_DOUBLE_EQ(render->opacity(), 0.5) << "ease-in-out is 0.5 at half the time";
  harness.Pump(100);  // 333.333 ms: three quarters
  // The fade runs from 1 down to 0, so the shown value is one minus the curve's progress.
  EXPECT_NEAR(render->opacity(), 1.0 - engine::curves::kEaseInOut.Transform(0.75), 1e-12);
  harness.Pump(200);
  // By 540 ms the fade, which ends at 433.333 ms, is over, and it has landed exactly on its target
  // rather than close to it.
  EXPECT_EQ(render->opacity(), 0.0);
  const int frames = harness.frames_drawn();
  harness.Pump(200);
  EXPECT_EQ(harness.frames_drawn(), frames) << "no frames once the animation is over";
}

TEST(AnimatedOpacity, ReversingMidwayStartsFromTheShownValue) {
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({100, 100});
  harness.Run(Make<Knob>(
      [](int v) {
        // Both 0 and 2 describe an opaque child, so going 0, 1, 2 starts a fade out and then turns
        // it round.
        return Make<AnimatedOpacity>(v == 1 ? 0.0 : 1.0, 400'000, engine::curves::kLinear, Make<SizedBox>(10, 10));
      },
      &set));
  auto* render = static_cast<RenderOpacity*>(harness.root());
  set(1);
  // (133.333 - 33.333) / 400 is 0.25, and the linear curve leaves 0.75 showing.
  harness.Pump(140);  // last frame at 133.333 ms: a quarter of the way down
  EXPECT_DOUBLE_EQ(render->opacity(), 0.75);
  // Built at the frame of 150 ms, whose tick has moved the fade on to (150 - 33.333) / 400; the way
  // back starts there and is counted from the next frame, 166.667 ms.
  set(2);
  const double turned = 1.0 - (150'000 - 33'333) / 400'000.0;
  // The way back takes the full 400 ms although it has less to cover: 366.667 - 166.667 is 200 ms,
  // half of it. From about 0.708 that gives about 0.854.
  harness.Pump(230);  // last frame at 366.667 ms: half of the way back up
  EXPECT_DOUBLE_EQ(render->opacity(), turned + (1.0 - turned) * 0.5);
}

TEST(AnimatedOpacity, CanStopTakingThePointer) {
  int taps = 0;
  test_support::ToolkitHarness harness({100, 100});
  // The child is fully opaque, so it is the flag alone that keeps the tap from it.
  harness.Run(Make<AnimatedOpacity>(1.0, 100'000, engine::curves::kLinear, Make<testing::TapBox>(Size{100, 100}, &taps),
                                    /*ignore_pointer=*/true));
  harness.Tap(50, 50);
  EXPECT_EQ(taps, 0);
}

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.Run(Center(Make<Semantics>("button", Make<FilledButton>(nullptr, "Go", [this] { ++presses_; }))));
    // The label belongs to the Semantics node around the button, so the button is that node's
    // first child; the cast is unchecked and depends on this nesting.
    button_ = static_cast<RenderButton*>(testing::FindLabelled(harness_.root(), "button")->children().front());
    const Rect box = testing::PaintedRect(harness_.root(), "button");
    inside_ = box.Center();
    EXPECT_EQ(box.height, FilledButton::kHeight);
  }

  test_support::ToolkitHarness harness_{{300, 100}};
  int presses_ = 0;
  RenderButton* button_ = nullptr;
  Point inside_;
};

TEST_F(ButtonTest, RunsOnReleaseInsideOnly) {
  harness_.PointerDown(inside_.x, inside_.y);
  EXPECT_EQ(presses_, 0);
  EXPECT_TRUE(button_->pressed());
  harness_.PointerUp(inside_.x, inside_.y);
  EXPECT_EQ(presses_, 1);
  harness_.PointerDown(inside_.x, inside_.y);
  // Leaving the button before the release cancels the press: the count stays at 1, and the pressed
  // look must not be left behind.
  harness_.PointerMove(2, 2);
  harness_.PointerUp(2, 2);
  EXPECT_EQ(presses_, 1);
  EXPECT_FALSE(button_->pressed());
}

TEST_F(ButtonTest, KeysActivateOnlyWithTheFocusTakenByAPress) {
  harness_.PressKey(keys::kEnter);
  EXPECT_EQ(presses_, 0) << "not focused yet";
  harness_.Tap(inside_.x, inside_.y);
  EXPECT_TRUE(button_->focused());
  harness_.PressKey(keys::kEnter);
  harness_.PressKey(keys::kSpace);
  harness_.PressKey('A');
  // One press each for the tap, Enter and Space; the letter key adds none.
  EXPECT_EQ(presses_, 3);
}

// As a pointer's press: Space looks pressed while down and acts once released, unless the focus left.
TEST_F(ButtonTest, EnterActsWhenPressedSpaceWhenReleased) {
  harness_.SetKeyboard(true);
  // Tab gives the focus without pressing, so the count still starts from 0, unlike after a tap.
  harness_.PressKey(keys::kTab);
  ASSERT_TRUE(button_->focused());
  harness_.KeyDown(keys::kEnter);
  EXPECT_EQ(presses_, 1);
  harness_.KeyUp(keys::kEnter);
  harness_.KeyDown(keys::kSpace);
  EXPECT_EQ(presses_, 1);
  EXPECT_TRUE(button_->pressed());
  harness_.KeyUp(keys::kSpace);
  EXPECT_EQ(presses_, 2);
  EXPECT_FALSE(button_->pressed());

  harness_.KeyDown(keys::kSpace);
  // Losing the focus while Space is down drops the press for good. Getting the focus back before
  // the key comes up does not revive it, so the release below adds nothing.
  harness_.pipeline().SetFocus(nullptr);
  EXPECT_FALSE(button_->pressed());
  harness_.pipeline().SetFocus(button_);
  harness_.KeyUp(keys::kSpace);
  EXPECT_EQ(presses_, 2);
}

TEST_F(ButtonTest, HoverComesAndGoes) {
  harness_.PointerMove(inside_.x, inside_.y);
  EXPECT_TRUE(button_->hovered());
  harness_.PointerMove(1, 1);
  EXPECT_FALSE(button_->hovered());
}

TEST(Button, FocusAndHoverAreDroppedWhenTheButtonGoes) {
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({200, 100});
  harness.Run(Make<Knob>(
      [](int v) -> WidgetPtr {
        if (v != 0) return Make<SizedBox>(1, 1);
        return Make<FilledButton>(nullptr, "Go", [] {});
      },
      &set));
  // The tap does two things: it gives the button the focus and leaves the pointer resting over it.
  harness.Tap(50, 50);
  ASSERT_NE(harness.pipeline().focus(), nullptr);
  set(1);
  harness.Pump(17);
  EXPECT_EQ(harness.pipeline().focus(), nullptr);
  // The pointer has not moved since the tap, so the cursor has to be reset by the removal itself,
  // not by a later move.
  EXPECT_EQ(harness.pipeline().cursor(), Cursor::kBasic);
  harness.PressKey(keys::kEnter);  // nothing left to take it
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.Run(Make<TransientMessages>(Make<Builder>([this](BuildContext& context) {
      // The host is looked up from a context below TransientMessages and belongs to the tree, so
      // the pointer is good only while the harness keeps that tree.
      host_ = MessagesOf(context);
      return Make<SizedBox>(1, 1);
    })));
    ASSERT_NE(host_, nullptr);
  }

  test_support::ToolkitHarness harness_{{300, 200}};
  MessageHost* host_ = nullptr;
};

TEST_F(MessagesTest, ShowsThenHidesAfterTheDuration) {
  host_->Show("Saved", 2'000'000);
  harness_.Pump(20);
  EXPECT_EQ(host_->Current(), "Saved");
  // Light text on a dark box near the bottom of the view.
  EXPECT_NE(harness_.last_frame().PixelAt(150, 170), 0u);
  // 20 + 1979 is 1999 ms, just short of the 2 seconds; the 2 ms pumped next go past the end.
  harness_.Pump(1979);
  EXPECT_EQ(host_->Current(), "Saved");
  harness_.Pump(2);
  EXPECT_EQ(host_->Current(), std::nullopt);
  // The message is already gone from the host, but its pixels stay until another frame is drawn.
  harness_.Pump(17);
  EXPECT_EQ(harness_.last_frame().PixelAt(150, 170), 0u);
}

TEST_F(MessagesTest, ANewMessageReplacesTheShownOneAndItsTimeout) {
  host_->Show("First", 1'000'000);
  harness_.Pump(600);
  host_->Show("Second", 1'000'000);
  // At 1200 ms the first message's timeout at 1000 has passed and must not hide the second, which
  // lasts until 1600. The last pump reaches 1601.
  harness_.Pump(600);  // past the first one's end
  EXPECT_EQ(host_->Current(), "Second");
  harness_.Pump(401);
  EXPECT_EQ(host_->Current(), std::nullopt);
}

TEST_F(MessagesTest, DismissHidesAtOnce) {
  host_->Show("Saved", 1'000'000);
  host_->Dismiss();
  // No pump comes before this check: Dismiss takes effect in the call, and running past the old
  // timeout afterwards changes nothing.
  EXPECT_EQ(host_->Current(), std::nullopt);
  harness_.Pump(2000);
  EXPECT_EQ(host_->Current(), std::nullopt);
}

TEST(BackHandler, InnermostWinsAndLeavesWhenRemoved) {
  std::vector<std::string> calls;
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({100, 100});
  harness.Run(Make<BackHandler>([&] { calls.push_back("outer"); },
                                Make<Knob>(
                                    [&](int v) -> WidgetPtr {
                                      // Any value but 0 takes the inner handler out of the tree,
                                      // which leaves the outer one to answer.
                                      if (v != 0) return Make<SizedBox>(1, 1);
                                      return Make<BackHandler>([&] { calls.push_back("inner"); }, Make<SizedBox>(1, 1));
                                    },
                                    &set)));
  harness.Back();
  set(1);
  harness.Pump(17);
  harness.Back();
  // Each Back runs a single handler; the inner one does not pass it on to the outer.
  EXPECT_EQ(calls, (std::vector<std::string>{"inner", "outer"}));
}

TEST(BackHandler, CloseApplicationAsksTheHost) {
  test_support::ToolkitHarness harness({100, 100});
  harness.Run(Make<BackHandler>([] { CloseApplication(); }, Make<SizedBox>(1, 1)));
  EXPECT_FALSE(harness.close_requested());
  harness.Back();
  EXPECT_TRUE(harness.close_requested());
}

TEST(Notifier, ListenersMayRemoveThemselvesOrOthersDuringANotification) {
  Notifier model;
  std::vector<std::string> calls;
  int first = 0, third = 0;
  // The id is captured by reference, as it is known only once AddListener has returned.
  first = model.AddListener([&] {
    calls.push_back("first");
    model.RemoveListener(first);
  });
  model.AddListener([&] {
    calls.push_back("second");
    model.RemoveListener(third);
    // A listener added during a notification waits for the next one. The second Notify therefore
    // hears one "late", from the first round, and not the one this line adds again.
    model.AddListener([&] { calls.push_back("late"); });
  });
  third = model.AddListener([&] { calls.push_back("third"); });
  model.Notify();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  model.Notify();
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "late"}));
  model.Dispose();
  // After Dispose nothing is registered, and 0 comes back in place of an id.
  EXPECT_EQ(model.AddListener([] {}), 0);
  calls.clear();
  model.Notify();
  EXPECT_TRUE(calls.empty());
}

TEST(Theme, SchemeKeepsTheSeedHueAndTakesAnOverride) {
  const Color seed{0xFFB45A34};
  const ColorScheme scheme = ColorScheme::FromSeed(seed);
  // Warm seed: the primary stays warm (red above blue), darker than the page, the page near white.
  EXPECT_GT(scheme.primary.Red(), scheme.primary.Blue());
  EXPECT_GT(scheme.background.Red(), 240);
  EXPECT_GT(scheme.background.Red(), scheme.background.Blue());
  EXPECT_LT(scheme.inverse_surface.Red(), 64);
  // An explicit primary is taken exactly as given, not derived from the seed. The next check does
  // the same for the background, with nullopt leaving the primary to the seed.
  EXPECT_EQ(ColorScheme::FromSeed(seed, seed).primary, seed);
  EXPECT_EQ(ColorScheme::FromSeed(seed, std::nullopt, Color{0xFFF7F5F2}).background, Color{0xFFF7F5F2});
  EXPECT_EQ(ColorScheme::FromSeed(Color{0xFF808080}).primary, Color{0xFF666666}) << "grey stays grey at tone 40";
}

}  // namespace
}  // namespace tk

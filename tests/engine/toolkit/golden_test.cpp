/*
 * Draws small widget trees and compares the last frame with stored images, once at a device pixel
 * ratio of 1 and once at 1.5. Draw builds the harness and puts the content on the page colour; a
 * test may then send input and pump, and ExpectGolden compares whatever frame came last. Draw has
 * to come first, since there is no harness before it.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/toolkit_harness.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"
#include "toolkit/scroll_view.h"
#include "toolkit/spinner.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace tk {
namespace {

constexpr Color kPage{0xFFF7F5F2};
constexpr Color kInk{0xFF1B1917};
constexpr Color kAccent{0xFFB45A34};
constexpr Color kMuted{0xFF6B6560};

// Each golden is a small view drawn once per device pixel ratio, on the page colour.
class ToolkitGolden : public ::testing::TestWithParam<double> {
 protected:
  // Replaces the harness of an earlier call, so each turn of a loop starts with no hover or focus
  // left over. The view is in logical units: 300 x 60 at 1.5 gives a frame 450 wide.
  void Draw(Size view, WidgetPtr content) {
    harness_.emplace(view, GetParam());
    ThemeData theme;
    theme.colors = ColorScheme::FromSeed(kAccent, kAccent, kPage);
    harness_->Run(Make<Theme>(theme, Make<ColoredBox>(kPage, std::move(content))));
  }

  void ExpectGolden(const std::string& name) {
    // Whatever is not 1.0 gets the 1.5 suffix, so a further ratio needs a suffix of its own here.
    test_support::ExpectMatchesGolden(harness_->last_frame(), name + (GetParam() == 1.0 ? "_1x" : "_1.5x"));
  }

  std::optional<test_support::ToolkitHarness> harness_;
};

TEST_P(ToolkitGolden, TwoColourTitle) {
  const TextStyle style{.size = 26, .weight = 800, .letter_spacing = 1.5, .color = kInk};
  TextStyle accent = style;
  accent.color = kAccent;
  Draw({300, 60}, Center(Make<Text>(std::vector<TextRun>{{"Quenlore ", style}, {"Tesse", accent}})));
  ExpectGolden("title");
}

TEST_P(ToolkitGolden, WrappedCentredText) {
  const TextStyle style{.size = 15, .line_height = 1.5, .color = kMuted};
  Draw({240, 110}, Center(Make<Padding>(
                       EdgeInsets::Symmetric(12, 0),
                       Make<Text>("Checks the network, then tries again every few seconds until it works.", style))));
  ExpectGolden("wrapped");
}

// Normal, hovered, pressed and focused: the pointer and the keyboard set the looks.
TEST_P(ToolkitGolden, Button) {
  const char* looks[] = {"normal", "hover", "pressed", "focused"};
  for (const char* look : looks) {
    SCOPED_TRACE(look);
    const WidgetPtr icon = Make<ColoredBox>(Color{0xFFFFFFFF}, Make<SizedBox>(14, 14), 3);
    Draw({200, 70}, Center(Make<FilledButton>(icon, "Retry", [] {})));
    const std::string name = look;
    if (name == "hover") harness_->PointerMove(100, 35);
    if (name == "pressed") harness_->PointerDown(100, 35);
    if (name == "focused") {
      harness_->Tap(100, 35);
      // The pointer leaves the button after the tap, so that the hovered look does not mix into
      // the focused one.
      harness_->PointerMove(2, 2);
    }
    harness_->Pump(17);
    ExpectGolden("button_" + name);
  }
}

TEST_P(ToolkitGolden, SpinnerAtAFixedTime) {
  Draw({48, 48}, Center(Make<Spinner>(22, 2.4, kAccent)));
  harness_->Pump(500);
  ExpectGolden("spinner");
}

TEST_P(ToolkitGolden, RoundedClip) {
  const WidgetPtr corner = Make<Align>(1, 1, Make<ColoredBox>(kInk, Make<SizedBox>(40, 25)));
  const WidgetPtr content = Make<Stack>(std::vector<WidgetPtr>{Make<ColoredBox>(kAccent), corner});
  Draw({120, 80}, Center(Make<SizedBox>(80, 50, Make<Clip>(content, 14))));
  ExpectGolden("rounded_clip");
}

// Two overlapping boxes at half opacity as one group: the overlap does not show through.
TEST_P(ToolkitGolden, GroupOpacity) {
  // In a 70 x 50 group, two 45 x 35 boxes at opposite corners overlap by 20 x 20 (45 + 45 - 70 and
  // 35 + 35 - 50). Blended one by one, the first would show through there.
  const WidgetPtr first = Make<Align>(-1, -1, Make<ColoredBox>(kAccent, Make<SizedBox>(45, 35)));
  const WidgetPtr second = Make<Align>(1, 1, Make<ColoredBox>(kInk, Make<SizedBox>(45, 35)));
  Draw({120, 80},
       Center(Make<Opacity>(0.5, Make<SizedBox>(70, 50, Make<Stack>(std::vector<WidgetPtr>{first, second})))));
  ExpectGolden("group_opacity");
}

TEST_P(ToolkitGolden, ScrollingColumnPartWay) {
  std::vector<WidgetPtr> rows;
  const TextStyle style{.size = 14, .color = kInk};
  for (int i = 0; i < 8; ++i) {
    rows.push_back(
        Make<ColoredBox>(i % 2 ? Color{0xFFEDE7E1} : Color{0xFFFFFFFF},
                         Make<SizedBox>(140, 30, Center(Make<Text>("Row " + std::to_string(i + 1), style)))));
  }
  Draw({160, 100}, Make<Padding>(EdgeInsets::All(10), Make<ScrollView>(Column(std::move(rows)))));
  // The rows are 240 high in a view of 80 (100 less the padding), so 45 is within the range of
  // 160. Row 1 is gone and row 2, at 30 to 60, shows its lower half.
  harness_->Wheel(80, 50, 45);
  harness_->Pump(17);
  ExpectGolden("scrolled_column");
}

// GoogleTest allows no dot in a test name, hence x1_5.
INSTANTIATE_TEST_SUITE_P(Ratios, ToolkitGolden, ::testing::Values(1.0, 1.5),
                         [](const auto& info) { return info.param == 1.0 ? std::string("x1") : std::string("x1_5"); });

}  // namespace
}  // namespace tk

// The semantics tree: the node each kind of object makes, built only once asked for, the changes its
// observer hears, what a bridge does with it; and the keyboard's focus over the same tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/toolkit_harness.h"
#include "test_widgets.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"
#include "toolkit/semantics.h"
#include "toolkit/text.h"

namespace tk {
namespace {

using testing::Knob;

// A notice of the kind the UI layer shows: a group with a mark, a heading, a text, a text faded out and
// a button.
struct Notice {
  std::string note;
  bool button;
  bool busy;
};
const Notice kShown{"Later", true, false};

WidgetPtr Build(const Notice& notice, const std::function<void()>& on_pressed) {
  // As wide as the column gets: what comes and goes leaves the others where they are.
  std::vector<WidgetPtr> column{
      Make<SizedBox>(180, 1),
      Make<Semantics>("Mark", Make<SizedBox>(20, 20)),
      Make<Semantics>(SemanticsProperties{.role = SemanticsRole::kHeading}, Make<Text>("Title", TextStyle{})),
      Make<Text>(notice.note, TextStyle{}),
      Make<Opacity>(0, Make<Text>("Gone", TextStyle{})),
  };
  // Last, so that the others keep their elements when it goes.
  if (notice.button) column.push_back(Make<FilledButton>(nullptr, "Go", on_pressed));
  return Make<Semantics>(SemanticsProperties{.role = SemanticsRole::kGroup, .label = "Notice", .busy = notice.busy},
                         Column(std::move(column)));
}

// The node as the tests compare it: everything but its id and bounds.
struct Seen {
  SemanticsRole role;
  std::string name;
  std::string parent;
  bool pressable = false;
  bool focusable = false;
  bool focused = false;
  bool busy = false;
  bool hidden = false;
  friend bool operator==(const Seen&, const Seen&) = default;
};

void PrintTo(const Seen& seen, std::ostream* os) {
  *os << static_cast<int>(seen.role) << " '" << seen.name << "' in '" << seen.parent << "'"
      << (seen.pressable ? " pressable" : "") << (seen.focusable ? " focusable" : "")
      << (seen.focused ? " focused" : "") << (seen.busy ? " busy" : "") << (seen.hidden ? " hidden" : "");
}

std::vector<Seen> SeenNodes(const SemanticsTree& tree) {
  std::vector<Seen> seen;
  for (const SemanticsNode& node : tree.nodes()) {
    if (node.id == SemanticsTree::kRoot) continue;
    const SemanticsNode* parent = tree.Find(node.parent);
    seen.push_back({node.role, node.name, parent ? parent->name : "?", node.pressable, node.focusable, node.focused,
                    node.busy, node.hidden});
  }
  return seen;
}

const SemanticsNode* Named(const SemanticsTree& tree, const std::string& name) {
  for (const SemanticsNode& node : tree.nodes()) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

// Writes what it hears, naming the nodes, removed ones as the tree still shows them while it is told.
class Listener final : public SemanticsObserver {
 public:
  explicit Listener(const SemanticsTree& tree) : tree_(tree) {}
  void NodeAdded(const SemanticsNode& node) override { heard.push_back("added " + node.name); }
  void NodeChanged(const SemanticsNode& node) override { heard.push_back("changed " + node.name); }
  void NodeRemoved(SemanticsId id) override { heard.push_back("removed " + tree_.Find(id)->name); }
  void FocusChanged(SemanticsId id) override { heard.push_back(id ? "focus" : "no focus"); }

  std::vector<std::string> heard;

 private:
  const SemanticsTree& tree_;
};

TEST(SemanticsTreeTest, EachObjectSaysWhatItIsAndWhereInPhysicalPixels) {
  test_support::ToolkitHarness harness({200, 300}, 1.5);
  harness.Run(Center(Build(Notice{"Later", true, true}, [] {})));
  const SemanticsTree& tree = harness.pipeline().Semantics();
  // Role, name, parent's name, pressable, focusable, focused, busy, hidden.
  const std::vector<Seen> expected{
      {SemanticsRole::kGroup, "Notice", "", false, false, false, true, false},
      {SemanticsRole::kImage, "Mark", "Notice", false, false, false, false, false},
      {SemanticsRole::kHeading, "Title", "Notice", false, false, false, false, false},
      {SemanticsRole::kText, "Later", "Notice", false, false, false, false, false},
      {SemanticsRole::kText, "Gone", "Notice", false, false, false, false, true},
      {SemanticsRole::kButton, "Go", "Notice", true, true, false, false, false},
  };
  EXPECT_EQ(SeenNodes(tree), expected);

  EXPECT_EQ(tree.Find(SemanticsTree::kRoot)->bounds, (Rect{0, 0, 300, 450}));
  const RenderObject* button = FocusOrder(harness.root()).at(0);
  const Rect painted{button->OriginInView().dx, button->OriginInView().dy, button->size().width, button->size().height};
  EXPECT_EQ(Named(tree, "Go")->bounds,
            (Rect{painted.left * 1.5, painted.top * 1.5, painted.width * 1.5, painted.height * 1.5}));
  EXPECT_EQ(Named(tree, "Mark")->bounds.width, 30);
}

TEST(SemanticsTreeTest, NothingIsBuiltUntilSomethingAsks) {
  test_support::ToolkitHarness harness({200, 300});
  harness.Run(Build(kShown, [] {}));
  harness.Tap(1, 1);
  harness.Pump(100);
  EXPECT_FALSE(harness.pipeline().has_semantics());
  // Asked for, it is there at once, as the last frame painted it.
  EXPECT_NE(Named(harness.pipeline().Semantics(), "Go"), nullptr);
  EXPECT_TRUE(harness.pipeline().has_semantics());
}

TEST(SemanticsTreeTest, TheObserverHearsOnlyWhatChanged) {
  struct Step {
    const char* what;
    Notice notice;
    std::vector<std::string> heard;
  };
  const Step steps[] = {
      {"the same again", kShown, {}},
      {"a text", {"Soon", true, false}, {"changed Soon"}},
      {"the button gone", {"Soon", false, true}, {"removed Go", "changed Notice"}},
      {"the button back", {"Soon", true, false}, {"changed Notice", "added Go"}},
  };
  std::function<void(int)> set;
  test_support::ToolkitHarness harness({200, 300});
  harness.Run(Make<Knob>([&](int step) { return Build(step < 0 ? kShown : steps[step].notice, [] {}); }, &set));
  set(-1);
  harness.Pump(17);
  SemanticsTree& tree = harness.pipeline().Semantics();
  Listener listener(tree);
  tree.SetObserver(&listener);
  for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
    listener.heard.clear();
    set(i);
    harness.Pump(17);
    EXPECT_EQ(listener.heard, steps[i].heard) << steps[i].what;
  }
  listener.heard.clear();
  harness.SetKeyboard(true);
  harness.PressKey(keys::kTab);
  harness.Pump(17);
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"changed Go", "focus"}));
  tree.SetObserver(nullptr);
}

TEST(SemanticsTreeTest, ABridgePressesAndFocusesWhatTakesIt) {
  int presses = 0;
  test_support::ToolkitHarness harness({200, 300});
  harness.Run(Build(kShown, [&] { ++presses; }));
  SemanticsTree& tree = harness.pipeline().Semantics();
  const SemanticsId button = Named(tree, "Go")->id;
  const SemanticsId text = Named(tree, "Later")->id;
  EXPECT_FALSE(tree.Press(text));
  EXPECT_FALSE(tree.Focus(text));
  EXPECT_TRUE(tree.Press(button));
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(tree.Focus(button));
  harness.Pump(17);
  EXPECT_EQ(tree.focus(), button);
  EXPECT_TRUE(tree.Find(button)->focused);
}

// The focus over three buttons and one faded out, from nothing focused.
TEST(KeyboardTest, TabAndShiftTabGoRoundTheShownControls) {
  test_support::ToolkitHarness harness({200, 400});
  const auto button = [](const char* label) { return Make<FilledButton>(nullptr, label, [] {}); };
  harness.Run(Column({button("A"), button("B"), Make<Opacity>(0, button("Hidden")), button("C")}));
  harness.SetKeyboard(true);
  const SemanticsTree& tree = harness.pipeline().Semantics();
  struct Press {
    bool shift;
    const char* focused;
  };
  const Press presses[] = {{false, "A"}, {false, "B"}, {false, "C"}, {false, "A"},
                           {true, "C"},  {true, "B"},  {true, "A"},  {true, "C"}};
  for (const Press& press : presses) {
    harness.PressKey(keys::kTab, press.shift);
    harness.Pump(17);
    ASSERT_NE(tree.focus(), 0);
    EXPECT_EQ(tree.Find(tree.focus())->name, press.focused) << (press.shift ? "Shift+Tab" : "Tab");
  }
}

TEST(KeyboardTest, ShiftTabFromNothingTakesTheLast) {
  test_support::ToolkitHarness harness({200, 400});
  harness.Run(Column({Make<FilledButton>(nullptr, "A", [] {}), Make<FilledButton>(nullptr, "B", [] {})}));
  harness.PressKey(keys::kTab, /*shift=*/true);
  harness.Pump(17);
  const SemanticsTree& tree = harness.pipeline().Semantics();
  EXPECT_EQ(tree.Find(tree.focus())->name, "B");
}

// A button that asks for the focus gets it when it appears, or when the view gets the keyboard later,
// and never takes it from something else.
TEST(KeyboardTest, AutofocusWaitsForTheKeyboardAndTakesNothingAway) {
  struct Case {
    const char* name;
    bool keyboard_before;
    bool other_focused;
    bool focused_at_once;
    bool focused_with_the_keyboard;
  };
  const Case cases[] = {
      {"keyboard first", true, false, true, true},
      {"keyboard later", false, false, false, true},
      {"something else focused", true, true, false, false},
  };
  for (const Case& c : cases) {
    std::function<void(int)> set;
    test_support::ToolkitHarness harness({200, 400});
    harness.Run(Make<Knob>(
        [](int shown) {
          std::vector<WidgetPtr> column{Make<FilledButton>(nullptr, "Other", [] {})};
          if (shown)
            column.push_back(Make<FilledButton>(
                nullptr, "Auto", [] {}, /*autofocus=*/true));
          return Column(std::move(column));
        },
        &set));
    if (c.keyboard_before) harness.SetKeyboard(true);
    if (c.other_focused) harness.PressKey(keys::kTab);
    set(1);
    harness.Pump(17);
    const SemanticsTree& tree = harness.pipeline().Semantics();
    EXPECT_EQ(Named(tree, "Auto")->focused, c.focused_at_once) << c.name;
    harness.SetKeyboard(true);
    harness.Pump(17);
    EXPECT_EQ(Named(tree, "Auto")->focused, c.focused_with_the_keyboard) << c.name;
  }
}

}  // namespace
}  // namespace tk

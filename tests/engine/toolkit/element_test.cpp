#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/toolkit_harness.h"
#include "toolkit/layout.h"
#include "toolkit/notifier.h"
#include "toolkit/theme.h"

namespace tk {
namespace {

// Records what happens to its states: creations, disposals and the labels it was built with.
struct Journal {
  int created = 0;
  int disposed = 0;
  std::vector<std::string> builds;
};

class Probe final : public StatefulWidget {
 public:
  Probe(Journal* journal, std::string label, std::string key_value = "") : journal(journal), label(std::move(label)) {
    key = std::move(key_value);
  }
  std::unique_ptr<StateBase> CreateState() const override;

  Journal* journal;
  std::string label;
};

class ProbeState final : public State<Probe> {
 public:
  void InitState() override { ++widget().journal->created; }
  void Dispose() override { ++widget().journal->disposed; }
  WidgetPtr Build(BuildContext&) override {
    widget().journal->builds.push_back(widget().label);
    return Make<SizedBox>(10, 10);
  }
};

std::unique_ptr<StateBase> Probe::CreateState() const { return std::make_unique<ProbeState>(); }

// A parent whose build is a function of values the test changes through its state.
class HostState;
class Host final : public StatefulWidget {
 public:
  Host(HostState** out, std::function<WidgetPtr(const HostState&)> build) : out(out), build(std::move(build)) {}
  std::unique_ptr<StateBase> CreateState() const override;
  HostState** out;
  std::function<WidgetPtr(const HostState&)> build;
};

class HostState final : public State<Host> {
 public:
  void InitState() override { *widget().out = this; }
  WidgetPtr Build(BuildContext&) override { return widget().build(*this); }
  int a = 0;
  int b = 0;
};

std::unique_ptr<StateBase> Host::CreateState() const { return std::make_unique<HostState>(); }

class ElementTest : public ::testing::Test {
 protected:
  void Start(std::function<WidgetPtr(const HostState&)> build) { harness_.Run(Make<Host>(&host_, std::move(build))); }
  void SetA(int value) {
    host_->SetState([&] { host_->a = value; });
    harness_.Pump(20);
  }

  // Declared first, so the tree (destroyed with the harness) can still write to it.
  Journal journal_;
  test_support::ToolkitHarness harness_{{100, 100}};
  HostState* host_ = nullptr;
};

TEST_F(ElementTest, StateSurvivesARebuildWithTheSameTypeAndKey) {
  Start([&](const HostState& s) { return Column({Make<Probe>(&journal_, std::to_string(s.a), "k")}); });
  SetA(1);
  SetA(2);
  EXPECT_EQ(journal_.created, 1);
  EXPECT_EQ(journal_.disposed, 0);
  EXPECT_EQ(journal_.builds, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(Element, StateIsDisposedWhenReplaced) {
  struct Case {
    const char* name;
    std::function<WidgetPtr(Journal*, int)> child;
  };
  const Case cases[] = {
      {"another key", [](Journal* j, int a) { return Make<Probe>(j, "p", std::to_string(a)); }},
      {"another type",
       [](Journal* j, int a) { return a == 0 ? WidgetPtr(Make<Probe>(j, "p")) : Make<SizedBox>(1, 1); }},
      {"removed", [](Journal* j, int a) { return a == 0 ? WidgetPtr(Make<Probe>(j, "p")) : nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal journal;
    test_support::ToolkitHarness harness({100, 100});
    HostState* host = nullptr;
    harness.Run(Make<Host>(&host, [&](const HostState& s) {
      WidgetPtr child = c.child(&journal, s.a);
      return Make<Stack>(child ? std::vector<WidgetPtr>{child} : std::vector<WidgetPtr>{});
    }));
    host->SetState([&] { host->a = 1; });
    harness.Pump(20);
    EXPECT_EQ(journal.disposed, 1);
  }
}

TEST_F(ElementTest, KeyedChildrenKeepTheirStateWhenTheyMove) {
  Start([&](const HostState& s) {
    WidgetPtr x = Make<Probe>(&journal_, "x", "x");
    WidgetPtr y = Make<Probe>(&journal_, "y", "y");
    return s.a == 0 ? Column({x, y}) : Column({y, x});
  });
  SetA(1);
  EXPECT_EQ(journal_.created, 2);
  EXPECT_EQ(journal_.disposed, 0);
}

// Changes made in one update (here two listeners of one model) reach the screen in one rebuild,
// before the next frame, and the rebuild sees all of them.
TEST_F(ElementTest, RebuildAskedDuringAnUpdateRunsBeforeTheNextFrameWithEveryChange) {
  Notifier model;
  Start([&](const HostState& s) { return Make<Probe>(&journal_, std::to_string(s.a) + "," + std::to_string(s.b)); });
  model.AddListener([&] { host_->SetState([&] { host_->a = 1; }); });
  model.AddListener([&] { host_->SetState([&] { host_->b = 2; }); });
  const int frames = harness_.frames_drawn();
  model.Notify();
  EXPECT_EQ(journal_.builds.size(), 1u) << "nothing is built during the update";
  harness_.Pump(17);
  EXPECT_EQ(journal_.builds, (std::vector<std::string>{"0,0", "1,2"}));
  EXPECT_EQ(harness_.frames_drawn(), frames) << "built in one pass, and the probe shows the same box: no paint";
}

// A child asks for a rebuild in the same turn as the parent that removes it: the removed child is
// never built again (ASan reports a use after free if it is).
TEST_F(ElementTest, ChildRemovedByItsParentIsNotBuiltAfterwards) {
  HostState* inner = nullptr;
  Start([&](const HostState& s) -> WidgetPtr {
    if (s.a != 0) return Make<SizedBox>(1, 1);
    return Make<Host>(&inner, [&](const HostState&) { return Make<Probe>(&journal_, "inner"); });
  });
  inner->SetState();
  SetA(1);
  EXPECT_EQ(journal_.builds, (std::vector<std::string>{"inner"}));
  EXPECT_EQ(journal_.disposed, 1);
}

// Only what reads the theme is rebuilt when it changes, even below a child kept as is.
TEST_F(ElementTest, ThemeChangeRebuildsItsReadersOnly) {
  std::vector<Color> primaries;
  int untouched_builds = 0;
  const WidgetPtr reader = Make<Builder>([&](BuildContext& context) {
    primaries.push_back(ThemeOf(context).colors.primary);
    return Make<SizedBox>(1, 1);
  });
  const WidgetPtr bystander = Make<Builder>([&](BuildContext&) {
    ++untouched_builds;
    return Make<SizedBox>(1, 1);
  });
  const WidgetPtr content = Column({reader, bystander});
  Start([&](const HostState& s) {
    ThemeData theme;
    theme.colors = ColorScheme::FromSeed(Color{0xFFB45A34}, s.a == 0 ? std::nullopt : std::optional(Color{0xFF112233}));
    return Make<Theme>(theme, content);
  });
  SetA(1);
  SetA(1);
  EXPECT_EQ(primaries.size(), 2u);
  EXPECT_EQ(primaries.back(), Color{0xFF112233});
  EXPECT_EQ(untouched_builds, 1);
}

}  // namespace
}  // namespace tk

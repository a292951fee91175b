// The view's semantics mirror on the main thread: asked for with WM_GETOBJECT, filled and kept up to date
// from the UI thread in the order of the frames, acting on the tree through the UI thread, and safe when
// the engine goes with work on its way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/semantics_mirror.h"
#include "support/view_harness.h"
#include "win32/model.h"
#include "win32/objects.h"

namespace {

constexpr win32model::Micros kMs = 1000;

// What the observer hears, by the node's name as the mirror shows it then; a removed node the mirror no
// longer shows is marked.
class Recorder final : public engine::SemanticsMirrorObserver {
 public:
  explicit Recorder(const engine::SemanticsMirror& mirror) : mirror_(mirror) {}
  void NodeAdded(const tk::SemanticsNode& node) override { Hear("added", node.id); }
  void NodeChanged(const tk::SemanticsNode& node) override { Hear("changed", node.id); }
  void NodeRemoved(tk::SemanticsId id) override { Hear("removed", id); }
  void FocusChanged(tk::SemanticsId id) override { Hear("focus", id); }
  void MirrorGone() override { heard.emplace_back("gone"); }
  std::vector<std::string> heard;

 private:
  void Hear(const std::string& what, tk::SemanticsId id) {
    const tk::SemanticsNode* shown = mirror_.Find(id);
    heard.push_back(what + " " + (shown ? shown->name : id == 0 ? "none" : "(not shown)"));
  }
  const engine::SemanticsMirror& mirror_;
};

class SemanticsMirrorTest : public test_support::ViewHarness {
 protected:
  void SetUp() override {
    ViewHarness::SetUp();
    Start(L"testdata/semantics", {}, 240, 160, "semantics");
    ASSERT_NE(controller_->view(), nullptr);
    view_ = controller_->view()->GetNativeWindow();
  }

  engine::SemanticsMirror* Ask(LONG object_id = win32::kSemanticsMirrorObjectId) const {
    return reinterpret_cast<engine::SemanticsMirror*>(
        SendMessageW(view_, WM_GETOBJECT, 0, static_cast<LPARAM>(object_id)));
  }

  static const tk::SemanticsNode* Named(const engine::SemanticsMirror& mirror, const std::string& name) {
    for (const tk::SemanticsNode& node : mirror.nodes()) {
      if (node.name == name) return &node;
    }
    return nullptr;
  }

  HWND view_ = nullptr;
};

TEST_F(SemanticsMirrorTest, HearsTheTreeFromTheFirstAskAndEachFrameAfterInOrder) {
  // Windows' own ids are not answered with the mirror.
  EXPECT_EQ(SendMessageW(view_, WM_GETOBJECT, 0, static_cast<LPARAM>(-4)), 0);
  engine::SemanticsMirror* mirror = Ask();
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(Ask(), mirror);
  EXPECT_TRUE(mirror->nodes().empty());
  Recorder recorder(*mirror);
  mirror->SetObserver(&recorder);

  win32model::AdvanceBy(50 * kMs);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"added ", "added Appuis : 0", "added Presser", "focus none"}));
  const tk::SemanticsNode* button = Named(*mirror, "Presser");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->pressable);
  EXPECT_EQ(mirror->ChildrenOf(tk::SemanticsTree::kRoot).size(), 2U);
  const tk::SemanticsId button_id = button->id;

  recorder.heard.clear();
  mirror->Focus(button_id);
  mirror->Press(button_id);
  win32model::AdvanceBy(50 * kMs);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"changed Appuis : 1", "changed Presser", "focus Presser"}));
  EXPECT_EQ(mirror->focus(), button_id);
  EXPECT_TRUE(mirror->Find(button_id)->focused);

  // The button goes with the second press: told while the mirror still shows it, then gone.
  recorder.heard.clear();
  mirror->Press(button_id);
  win32model::AdvanceBy(50 * kMs);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"removed Presser", "changed Appuis : 2", "focus none"}));
  EXPECT_EQ(mirror->Find(button_id), nullptr);
  EXPECT_EQ(mirror->focus(), 0);
  mirror->SetObserver(nullptr);
}

TEST_F(SemanticsMirrorTest, TheEngineGoesWithWorkOnItsWayEitherWay) {
  struct Case {
    const char* what;
    bool filled;  // the mirror heard the tree before the press
  };
  for (const Case& c : {Case{"asked, the tree not started yet", false}, Case{"a press on its way", true}}) {
    SCOPED_TRACE(c.what);
    if (!controller_) SetUp();
    engine::SemanticsMirror* mirror = Ask();
    ASSERT_NE(mirror, nullptr);
    Recorder recorder(*mirror);
    mirror->SetObserver(&recorder);
    if (c.filled) {
      win32model::AdvanceBy(50 * kMs);
      const tk::SemanticsNode* button = Named(*mirror, "Presser");
      ASSERT_NE(button, nullptr);
      mirror->Press(button->id);
    }
    controller_.reset();
    ASSERT_FALSE(recorder.heard.empty());
    EXPECT_EQ(recorder.heard.back(), "gone") << "told as the view goes, with nothing after";
    win32model::AdvanceBy(50 * kMs);
    EXPECT_EQ(recorder.heard.back(), "gone");
  }
}

}  // namespace

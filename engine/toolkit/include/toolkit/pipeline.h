// Runs a widget tree in the engine: rebuilds what is dirty, lays out and paints on each frame, and
// routes input to what is under the pointer or has the keyboard focus.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "engine/runtime.h"
#include "toolkit/media_query.h"
#include "toolkit/semantics.h"
#include "toolkit/widget.h"

namespace tk {

// Virtual key codes the toolkit itself reacts to.
namespace keys {
inline constexpr int kTab = 0x09;
inline constexpr int kEnter = 0x0D;
inline constexpr int kSpace = 0x20;
}  // namespace keys

// Something that takes keys while it has the focus.
class KeyTarget {
 public:
  virtual ~KeyTarget() = default;
  virtual void HandleKey(const engine::InputEvent& event) = 0;
  // The focus went elsewhere: a key held down is not released here.
  virtual void FocusLost() {}
};

// Something that answers the platform's back requests; the innermost registered one gets them.
class BackTarget {
 public:
  virtual ~BackTarget() = default;
  virtual void HandleBack() = 0;
};

class Pipeline final : public engine::FrameClient {
 public:
  explicit Pipeline(WidgetPtr root);
  ~Pipeline() override;

  void ScheduleBuild(Element* element);
  // An element leaves the tree: it must not be built or asked for anything any more.
  void ForgetElement(Element* element);
  void RequestFrame();
  // A render object shows something else: the next frame paints, asked for unless one is being drawn.
  void MarkNeedsPaint();
  // Builds everything dirty, deepest last; a rebuild asked for during a build runs in the same pass.
  void FlushBuild();

  void SetFocus(KeyTarget* target);
  KeyTarget* focus() const { return focus_; }
  // `target` takes the focus now if the view has the keyboard and nothing else has the focus, or later
  // when the view gets the keyboard in that state; the latest asked wins.
  void RequestAutofocus(KeyTarget* target);
  // Tab and Shift+Tab: the next or previous of the shown objects that take the focus, round the end.
  void MoveFocus(bool forward);
  // The tree assistive technologies are told of, built on the first call and kept up to date by every
  // painted frame from then on.
  SemanticsTree& Semantics();
  bool has_semantics() const { return semantics_ != nullptr; }
  // Gives the press under way to `owner` alone; the others that took it are cancelled.
  void ClaimPointer(RenderObject* owner);
  // A render object leaves the tree.
  void ForgetTarget(const RenderObject* target);
  void AddBackTarget(BackTarget* target) { back_targets_.push_back(target); }
  void RemoveBackTarget(BackTarget* target);
  RenderObject* root_render_object() { return root_->FirstRenderObject(); }
  // What the view is, as the tree below last saw it.
  const ViewData& view_data() const { return view_data_; }
  // The pointer shape wished for by what is under the pointer, for the view to show.
  Cursor cursor() const;

  // engine::FrameClient
  // Builds and lays out; a frame whose rebuilds changed nothing shown is not painted.
  bool PrepareFrame(double width, double height) override;
  void Paint(Canvas& canvas, double width, double height) override;
  void HandleInput(const engine::InputEvent& event) override;
  void Invalidate() override;
  SemanticsTree* StartSemantics() override { return &Semantics(); }

 private:
  void DispatchPointer(const engine::InputEvent& event);
  // Stops at the first target that uses the event when `first_only`.
  void Deliver(const std::vector<RenderObject*>& targets, const engine::InputEvent& event,
               engine::InputEvent::Kind kind, bool first_only = false);
  std::vector<RenderObject*> HitTest(Point position);
  // Takes the view's current data; the root is rebuilt when it changed.
  void RefreshViewData(double width, double height);

  ViewData view_data_;
  std::unique_ptr<Element> root_;
  std::vector<Element*> dirty_;
  bool needs_paint_ = true;
  bool drawing_ = false;
  // What the pointer is over, and what it pressed (which keeps getting the pointer until release).
  std::vector<RenderObject*> hovered_;
  std::vector<RenderObject*> pressed_;
  // The shape last handed to the runtime.
  Cursor shown_cursor_ = Cursor::kBasic;
  KeyTarget* focus_ = nullptr;
  KeyTarget* autofocus_ = nullptr;
  // Whether the window's focus is on the view.
  bool has_keyboard_ = false;
  std::vector<BackTarget*> back_targets_;
  std::unique_ptr<SemanticsTree> semantics_;
};

// The pipeline that runs the current UI thread's tree.
Pipeline& CurrentPipeline();
// The same, or null when no tree runs on this thread.
Pipeline* ActivePipeline();

// Starts `root` as the application: the engine owns the pipeline from now on.
void RunApp(WidgetPtr root);

}  // namespace tk

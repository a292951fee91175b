// Small widgets the toolkit tests observe the tree with.
#pragma once

#include <functional>
#include <string>

#include "toolkit/layout.h"
#include "toolkit/widget.h"

namespace tk::testing {

// A fixed-size box that counts the presses released inside it.
class RenderTapBox final : public RenderObject {
 public:
  void SetBox(Size box) { SetLayoutProperty(box_, box); }
  int* taps = nullptr;
  bool HandlePointer(const PointerEvent& event) override {
    if (event.kind == engine::InputEvent::Kind::kPointerUp && Contains(event.position)) ++*taps;
    return event.kind == engine::InputEvent::Kind::kPointerDown || event.kind == engine::InputEvent::Kind::kPointerUp;
  }

 protected:
  Size PerformLayout(const Constraints& constraints) override { return constraints.Constrain(box_); }
  bool HitsSelf(Point) const override { return true; }

 private:
  Size box_;
};

class TapBox final : public SingleChildRenderWidget<RenderTapBox> {
 public:
  TapBox(Size box, int* taps) : box_(box), taps_(taps) {}
  void Configure(RenderTapBox& render) const override {
    render.SetBox(box_);
    render.taps = taps_;
  }

 private:
  Size box_;
  int* taps_;
};

// A root whose only state is a number the test sets; `build` makes the tree from it.
class Knob final : public StatefulWidget {
 public:
  Knob(std::function<WidgetPtr(int)> build, std::function<void(int)>* set) : build(std::move(build)), set(set) {}
  std::unique_ptr<StateBase> CreateState() const override;
  std::function<WidgetPtr(int)> build;
  std::function<void(int)>* set;
};

class KnobState final : public State<Knob> {
 public:
  void InitState() override {
    *widget().set = [this](int v) { SetState([&] { value_ = v; }); };
  }
  WidgetPtr Build(BuildContext&) override { return widget().build(value_); }

 private:
  int value_ = 0;
};

inline std::unique_ptr<StateBase> Knob::CreateState() const { return std::make_unique<KnobState>(); }

// The first object labelled `label` below `root` (Semantics marks it), or null.
inline RenderObject* FindLabelled(RenderObject* root, const std::string& label) {
  if (auto* semantics = dynamic_cast<RenderSemantics*>(root); semantics && semantics->label() == label) return root;
  for (RenderObject* child : root->children()) {
    if (RenderObject* found = FindLabelled(child, label)) return found;
  }
  return nullptr;
}

// Where a labelled object was painted in the view, and its size.
inline Rect PaintedRect(RenderObject* root, const std::string& label) {
  RenderObject* found = FindLabelled(root, label);
  if (!found) return {-1, -1, -1, -1};
  return {found->OriginInView().dx, found->OriginInView().dy, found->size().width, found->size().height};
}

}  // namespace tk::testing

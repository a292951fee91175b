/*
 * Keeps a tree of live elements in step with widget descriptions. MarkNeedsBuild queues an element
 * with the pipeline, whose flush calls Rebuild; that builds a new description and passes it to
 * UpdateChild, which keeps, replaces or removes the child element. Updates run down the tree,
 * while a changed render object is reported up to the nearest RenderElement. Children are
 * unmounted before their parent, and the State behind a StatefulElement lives through rebuilds.
 */
#include <algorithm>

#include "toolkit/pipeline.h"
#include "toolkit/widget.h"

namespace tk {

void Element::Mount(Element* parent, Pipeline* pipeline) {
  parent_ = parent;
  pipeline_ = pipeline;
  depth_ = parent ? parent->depth_ + 1 : 0;
  mounted_ = true;
}

void Element::Update(WidgetPtr widget) { widget_ = std::move(widget); }

// Inherited elements and the pipeline hold raw pointers to this element, so it leaves their lists
// here, before it can be destroyed.
void Element::Unmount() {
  for (InheritedElement* inherited : dependencies_) inherited->RemoveDependent(this);
  dependencies_.clear();
  pipeline_->ForgetElement(this);
  mounted_ = false;
  dirty_ = false;
}

void Element::MarkNeedsBuild() {
  // The flag keeps an element from being queued twice before it is built, and a late call after
  // unmounting does nothing.
  if (!mounted_ || dirty_) return;
  dirty_ = true;
  pipeline_->ScheduleBuild(this);
}

std::unique_ptr<Element> Element::UpdateChild(std::unique_ptr<Element> child, WidgetPtr widget) {
  if (!widget) {
    if (child) child->Unmount();
    return nullptr;
  }
  if (child && CanUpdate(child->widget(), *widget)) {
    // The same description again changes nothing below.
    if (child->widget_ != widget) child->Update(std::move(widget));
    return child;
  }
  if (child) child->Unmount();
  std::unique_ptr<Element> created = widget->CreateElement();
  created->Mount(this, pipeline_);
  return created;
}

void Element::RenderChildrenChanged() {
  for (Element* e = parent_; e; e = e->parent_) {
    if (dynamic_cast<RenderElement*>(e)) {
      e->CollectRenderChildren();
      return;
    }
  }
}

void ComponentElement::Mount(Element* parent, Pipeline* pipeline) {
  Element::Mount(parent, pipeline);
  Rebuild();
}

void ComponentElement::Unmount() {
  if (child_) child_->Unmount();
  child_.reset();
  Element::Unmount();
}

void ComponentElement::Rebuild() {
  // Cleared before Build: when a parent's rebuild gets here first, the pipeline finds the flag
  // unset and skips the queued entry.
  dirty_ = false;
  RenderObject* before = FirstRenderObject();
  child_ = UpdateChild(std::move(child_), Build());
  // The nearest render ancestor still lists the old render object, so it has to collect its
  // children again.
  if (FirstRenderObject() != before) RenderChildrenChanged();
}

namespace {

class StatelessElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void Update(WidgetPtr widget) override {
    Element::Update(std::move(widget));
    Rebuild();
  }

 protected:
  WidgetPtr Build() override { return static_cast<const StatelessWidget&>(widget()).Build(*this); }
};

}  // namespace

std::unique_ptr<Element> StatelessWidget::CreateElement() const {
  return std::make_unique<StatelessElement>(shared_from_this());
}

std::unique_ptr<Element> StatefulWidget::CreateElement() const {
  return std::make_unique<StatefulElement>(shared_from_this());
}

// The state exists from here on but has no element until Mount, so a State constructor cannot use
// widget() or context(). The base has taken the parameter, hence this->widget().
StatefulElement::StatefulElement(WidgetPtr widget)
    : ComponentElement(std::move(widget)), state_(static_cast<const StatefulWidget&>(this->widget()).CreateState()) {}

void StatefulElement::Mount(Element* parent, Pipeline* pipeline) {
  // Not ComponentElement::Mount: it would build before the state exists.
  Element::Mount(parent, pipeline);  // NOLINT(bugprone-parent-virtual-call)
  state_->element_ = this;
  state_->InitState();
  Rebuild();
}

void StatefulElement::Update(WidgetPtr widget) {
  // Holds the old widget alive for DidUpdateWidget; by then widget() already returns the new one.
  WidgetPtr old = widget_;
  Element::Update(std::move(widget));
  state_->DidUpdateWidget(*old);
  Rebuild();
}

void StatefulElement::Unmount() {
  // The children go first, and element_ is cleared last because Dispose may still use context(),
  // as BackHandlerState does.
  ComponentElement::Unmount();
  state_->Dispose();
  state_->element_ = nullptr;
}

void StateBase::SetState(const std::function<void()>& change) {
  if (change) change();
  if (element_) element_->MarkNeedsBuild();
}

BuildContext& StateBase::context() const { return *element_; }

const Widget& StateBase::widget_base() const { return element_->widget(); }

std::unique_ptr<engine::FrameClock> StateBase::MakeClock(engine::Micros duration) {
  // The callback captures this, so the clock must not outlive the state.
  return std::make_unique<engine::FrameClock>(duration, [this] { SetState(); });
}

std::unique_ptr<Element> InheritedWidget::CreateElement() const {
  return std::make_unique<InheritedElement>(shared_from_this());
}

void InheritedElement::Update(WidgetPtr widget) {
  WidgetPtr old = widget_;
  Element::Update(std::move(widget));
  if (static_cast<const InheritedWidget&>(*widget_).UpdateShouldNotify(static_cast<const InheritedWidget&>(*old))) {
    // Reaches dependents under an unchanged widget, where UpdateChild stops and the Rebuild below
    // would not get to them.
    for (Element* dependent : dependents_) dependent->MarkNeedsBuild();
  }
  Rebuild();
}

void InheritedElement::AddDependent(Element* element) { dependents_.push_back(element); }

void InheritedElement::RemoveDependent(Element* element) {
  dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), element), dependents_.end());
}

std::unique_ptr<Element> RenderWidget::CreateElement() const {
  return std::make_unique<RenderElement>(shared_from_this());
}

void RenderElement::Mount(Element* parent, Pipeline* pipeline) {
  Element::Mount(parent, pipeline);
  const auto& widget = static_cast<const RenderWidget&>(*widget_);
  // Must exist before the children mount: a component child reports its first render object from
  // Mount, which calls CollectRenderChildren and SetChildren here.
  render_ = widget.CreateRenderObject();
  UpdateChildren(widget.Children());
}

void RenderElement::Update(WidgetPtr widget) {
  Element::Update(std::move(widget));
  const auto& render_widget = static_cast<const RenderWidget&>(*widget_);
  render_widget.UpdateRenderObject(*render_);
  UpdateChildren(render_widget.Children());
}

void RenderElement::Unmount() {
  for (auto& child : children_) child->Unmount();
  children_.clear();
  // The pipeline drops its hover, press and focus pointers while render_ still exists.
  pipeline_->ForgetTarget(render_.get());
  Element::Unmount();
}

// Children are matched by position, or by key among the old ones when the position does not match.
void RenderElement::UpdateChildren(const std::vector<WidgetPtr>& widgets) {
  // With keys, old a, b and new b, c: b is found by key and moved to the front, c is created, and
  // a is left over and unmounted.
  std::vector<std::unique_ptr<Element>> old = std::move(children_);
  children_.clear();
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    std::unique_ptr<Element> reused;
    if (i < old.size() && old[i] && CanUpdate(old[i]->widget(), *widgets[i])) {
      reused = std::move(old[i]);
    } else if (!widgets[i]->key.empty()) {
      for (auto& candidate : old) {
        if (candidate && CanUpdate(candidate->widget(), *widgets[i])) {
          reused = std::move(candidate);
          break;
        }
      }
    }
    children_.push_back(UpdateChild(std::move(reused), widgets[i]));
  }
  for (auto& leftover : old) {
    if (leftover) leftover->Unmount();
  }
  CollectRenderChildren();
}

void RenderElement::CollectRenderChildren() {
  std::vector<RenderObject*> renders;
  for (auto& child : children_) {
    if (RenderObject* render = child ? child->FirstRenderObject() : nullptr) renders.push_back(render);
  }
  render_->SetChildren(std::move(renders));
}

}  // namespace tk

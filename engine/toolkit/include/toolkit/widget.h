// Screens are immutable descriptions (widgets) rebuilt from state. Elements keep the tree alive across
// rebuilds: an element is updated in place when the new description has the same type and key, so the
// state objects and render objects it owns survive.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "toolkit/render_object.h"

namespace tk {

class Element;
class InheritedElement;
class Pipeline;
class StateBase;
class Widget;
using WidgetPtr = std::shared_ptr<const Widget>;
using BuildContext = Element;

class Widget : public std::enable_shared_from_this<Widget> {
 public:
  virtual ~Widget() = default;
  virtual std::unique_ptr<Element> CreateElement() const = 0;
  // Widgets with the same type and key update each other's element; a key keeps an element's identity
  // among siblings that move.
  std::string key;
};

template <typename W, typename... Args>
std::shared_ptr<const W> Make(Args&&... args) {
  return std::make_shared<const W>(std::forward<Args>(args)...);
}

class Element {
 public:
  explicit Element(WidgetPtr widget) : widget_(std::move(widget)) {}
  virtual ~Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const Widget& widget() const { return *widget_; }
  Element* parent() const { return parent_; }
  Pipeline& pipeline() const { return *pipeline_; }
  int depth() const { return depth_; }
  bool mounted() const { return mounted_; }
  bool dirty() const { return dirty_; }

  virtual void Mount(Element* parent, Pipeline* pipeline);
  virtual void Update(WidgetPtr widget);
  virtual void Unmount();
  // Builds again what this element describes, if it is a component.
  virtual void Rebuild() { dirty_ = false; }
  // This element's render object, or the first one below it.
  virtual RenderObject* FirstRenderObject() = 0;
  // Asks for a rebuild before the next frame.
  void MarkNeedsBuild();

  // The nearest enclosing widget of type W, or null.
  template <typename W>
  const W* FindAncestorWidget() const {
    for (const Element* e = parent_; e; e = e->parent_) {
      if (const auto* w = dynamic_cast<const W*>(e->widget_.get())) return w;
    }
    return nullptr;
  }
  // The state of the nearest enclosing stateful widget whose state is an S, or null.
  template <typename S>
  S* FindAncestorState() const;
  // The nearest enclosing inherited widget of type W, or null; this element is rebuilt whenever
  // that widget is replaced by one that differs.
  template <typename W>
  const W* DependOn();
  // The nearest enclosing element of type E, or null.
  template <typename E>
  E* FindAncestorElement() const {
    for (Element* e = parent_; e; e = e->parent_) {
      if (auto* found = dynamic_cast<E*>(e)) return found;
    }
    return nullptr;
  }

  static bool CanUpdate(const Widget& old_widget, const Widget& new_widget) {
    return typeid(old_widget) == typeid(new_widget) && old_widget.key == new_widget.key;
  }

 protected:
  // Reconciles one child slot with a new description (null empties it); returns what is now there.
  std::unique_ptr<Element> UpdateChild(std::unique_ptr<Element> child, WidgetPtr widget);
  // The render objects below changed: the nearest render ancestor takes its children again.
  void RenderChildrenChanged();
  virtual void CollectRenderChildren() {}

  WidgetPtr widget_;
  // The inherited widgets this element read; it leaves their lists when unmounted.
  std::vector<InheritedElement*> dependencies_;
  Element* parent_ = nullptr;
  Pipeline* pipeline_ = nullptr;
  int depth_ = 0;
  bool dirty_ = false;
  bool mounted_ = false;
};

// A widget built from other widgets.
class ComponentElement : public Element {
 public:
  using Element::Element;
  void Mount(Element* parent, Pipeline* pipeline) override;
  void Unmount() override;
  void Rebuild() override;
  RenderObject* FirstRenderObject() override { return child_ ? child_->FirstRenderObject() : nullptr; }

 protected:
  virtual WidgetPtr Build() = 0;
  std::unique_ptr<Element> child_;
};

class StatelessWidget : public Widget {
 public:
  virtual WidgetPtr Build(BuildContext& context) const = 0;
  std::unique_ptr<Element> CreateElement() const override;
};

class StatefulElement;

// What survives rebuilds of a stateful widget: timers, clocks, models.
class StateBase {
 public:
  virtual ~StateBase() = default;
  virtual void InitState() {}
  virtual void DidUpdateWidget(const Widget& /*old_widget*/) {}
  virtual void Dispose() {}
  virtual WidgetPtr Build(BuildContext& context) = 0;
  bool mounted() const { return element_ != nullptr; }
  // Applies a change and asks for a rebuild before the next frame.
  void SetState(const std::function<void()>& change = nullptr);
  BuildContext& context() const;

 protected:
  const Widget& widget_base() const;
  // A clock whose every tick rebuilds this state; the state owns it and keeps it while needed.
  std::unique_ptr<engine::FrameClock> MakeClock(engine::Micros duration);

 private:
  friend class StatefulElement;
  StatefulElement* element_ = nullptr;
};

template <typename W>
class State : public StateBase {
 protected:
  const W& widget() const { return static_cast<const W&>(widget_base()); }
};

class StatefulWidget : public Widget {
 public:
  virtual std::unique_ptr<StateBase> CreateState() const = 0;
  std::unique_ptr<Element> CreateElement() const override;
};

class StatefulElement final : public ComponentElement {
 public:
  explicit StatefulElement(WidgetPtr widget);
  void Mount(Element* parent, Pipeline* pipeline) override;
  void Update(WidgetPtr widget) override;
  void Unmount() override;
  StateBase& state() { return *state_; }

 protected:
  WidgetPtr Build() override { return state_->Build(*this); }

 private:
  std::unique_ptr<StateBase> state_;
};

template <typename S>
S* Element::FindAncestorState() const {
  for (Element* e = parent_; e; e = e->parent_) {
    if (auto* stateful = dynamic_cast<StatefulElement*>(e)) {
      if (auto* state = dynamic_cast<S*>(&stateful->state())) return state;
    }
  }
  return nullptr;
}

// Data that widgets below read with DependOn: a theme, the view's metrics. Its child is kept as is,
// and only the elements that read it are rebuilt when it changes.
class InheritedWidget : public Widget {
 public:
  explicit InheritedWidget(WidgetPtr child) : child(std::move(child)) {}
  // Whether the elements that read `old_widget` must be rebuilt for this one.
  virtual bool UpdateShouldNotify(const InheritedWidget& old_widget) const = 0;
  std::unique_ptr<Element> CreateElement() const override;

  WidgetPtr child;
};

class InheritedElement final : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void Update(WidgetPtr widget) override;
  // Dependents are all below, so they have left by the time this element is unmounted.
  void AddDependent(Element* element);
  void RemoveDependent(Element* element);

 protected:
  WidgetPtr Build() override { return static_cast<const InheritedWidget&>(widget()).child; }

 private:
  std::vector<Element*> dependents_;
};

template <typename W>
const W* Element::DependOn() {
  static_assert(std::is_base_of_v<InheritedWidget, W>);
  for (Element* e = parent_; e; e = e->parent_) {
    if (const auto* w = dynamic_cast<const W*>(e->widget_.get())) {
      auto* inherited = static_cast<InheritedElement*>(e);
      if (std::find(dependencies_.begin(), dependencies_.end(), inherited) == dependencies_.end()) {
        dependencies_.push_back(inherited);
        inherited->AddDependent(this);
      }
      return w;
    }
  }
  return nullptr;
}

// A widget that is a render object, with any number of child descriptions.
class RenderWidget : public Widget {
 public:
  virtual std::unique_ptr<RenderObject> CreateRenderObject() const = 0;
  // Carries the new description's values into the existing render object.
  virtual void UpdateRenderObject(RenderObject& render_object) const = 0;
  virtual std::vector<WidgetPtr> Children() const { return {}; }
  std::unique_ptr<Element> CreateElement() const override;
};

// A render widget with exactly zero or one child, for the common case.
template <typename R>
class SingleChildRenderWidget : public RenderWidget {
 public:
  explicit SingleChildRenderWidget(WidgetPtr child = nullptr) : child(std::move(child)) {}
  std::vector<WidgetPtr> Children() const override {
    return child ? std::vector<WidgetPtr>{child} : std::vector<WidgetPtr>{};
  }
  std::unique_ptr<RenderObject> CreateRenderObject() const override {
    auto render = std::make_unique<R>();
    Configure(*render);
    return render;
  }
  void UpdateRenderObject(RenderObject& render_object) const override { Configure(static_cast<R&>(render_object)); }
  virtual void Configure(R& render) const = 0;

  WidgetPtr child;
};

class RenderElement final : public Element {
 public:
  using Element::Element;
  void Mount(Element* parent, Pipeline* pipeline) override;
  void Update(WidgetPtr widget) override;
  void Unmount() override;
  RenderObject* FirstRenderObject() override { return render_.get(); }
  RenderObject& render_object() { return *render_; }

 protected:
  void CollectRenderChildren() override;

 private:
  void UpdateChildren(const std::vector<WidgetPtr>& widgets);

  std::unique_ptr<RenderObject> render_;
  std::vector<std::unique_ptr<Element>> children_;
};

// Builds its child with a function, for a context below some ancestor.
class Builder final : public StatelessWidget {
 public:
  explicit Builder(std::function<WidgetPtr(BuildContext&)> build) : build_(std::move(build)) {}
  WidgetPtr Build(BuildContext& context) const override { return build_(context); }

 private:
  std::function<WidgetPtr(BuildContext&)> build_;
};

}  // namespace tk

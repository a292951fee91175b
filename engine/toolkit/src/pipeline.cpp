#include "toolkit/pipeline.h"

#include <algorithm>

namespace tk {
namespace {

thread_local Pipeline* current_pipeline = nullptr;

// The tree's root: holds the application's widget so every real widget has a parent element, and
// tells the tree what the view is.
class RootWidget final : public StatelessWidget {
 public:
  explicit RootWidget(WidgetPtr child) : child_(std::move(child)) {}
  WidgetPtr Build(BuildContext& context) const override {
    return Make<MediaQuery>(context.pipeline().view_data(), child_);
  }

 private:
  WidgetPtr child_;
};

ViewData CurrentViewData(double width, double height) {
  const engine::Runtime& runtime = engine::Runtime::Current();
  return {{width, height}, runtime.DevicePixelRatio(), runtime.BottomInset(), runtime.ReducedMotion()};
}

}  // namespace

Pipeline& CurrentPipeline() { return *current_pipeline; }

Pipeline* ActivePipeline() { return current_pipeline; }

Pipeline::Pipeline(WidgetPtr root) {
  current_pipeline = this;
  const engine::Runtime& runtime = engine::Runtime::Current();
  view_data_ = CurrentViewData(runtime.ViewWidth(), runtime.ViewHeight());
  root_ = Make<RootWidget>(std::move(root))->CreateElement();
  root_->Mount(nullptr, this);
}

Pipeline::~Pipeline() {
  root_->Unmount();
  root_.reset();
  if (current_pipeline == this) current_pipeline = nullptr;
}

// A rebuild may describe what is shown already: the frame is asked for, the paint decided once it is built.
void Pipeline::ScheduleBuild(Element* element) {
  dirty_.push_back(element);
  engine::Runtime::Current().RequestFrame();
}

void Pipeline::RequestFrame() {
  needs_paint_ = true;
  engine::Runtime::Current().RequestFrame();
}

void Pipeline::MarkNeedsPaint() {
  if (drawing_) {
    needs_paint_ = true;
  } else {
    RequestFrame();
  }
}

void Pipeline::ForgetElement(Element* element) {
  dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), element), dirty_.end());
}

// One element at a time, the shallowest first (in the order asked among equals), so a child rebuilt by
// its parent is not built twice, and an element a rebuild removes has left the list before its turn.
void Pipeline::FlushBuild() {
  while (!dirty_.empty()) {
    auto next =
        std::min_element(dirty_.begin(), dirty_.end(), [](Element* a, Element* b) { return a->depth() < b->depth(); });
    Element* element = *next;
    dirty_.erase(next);
    if (element->dirty()) element->Rebuild();
  }
}

void Pipeline::RefreshViewData(double width, double height) {
  const ViewData current = CurrentViewData(width, height);
  if (current == view_data_) return;
  view_data_ = current;
  root_->MarkNeedsBuild();
}

bool Pipeline::PrepareFrame(double width, double height) {
  drawing_ = true;
  RefreshViewData(width, height);
  FlushBuild();
  if (RenderObject* root = root_render_object()) root->Layout(Constraints::Tight({width, height}));
  drawing_ = false;
  return needs_paint_;
}

// The tree is read once painted: bounds are where things were painted.
void Pipeline::Paint(Canvas& canvas, double, double) {
  needs_paint_ = false;
  if (RenderObject* root = root_render_object()) root->Paint(canvas, {});
  if (semantics_) semantics_->Update(root_render_object(), view_data_.size, view_data_.device_pixel_ratio, focus_);
}

SemanticsTree& Pipeline::Semantics() {
  if (!semantics_) {
    semantics_ = std::make_unique<SemanticsTree>(*this);
    semantics_->Update(root_render_object(), view_data_.size, view_data_.device_pixel_ratio, focus_);
  }
  return *semantics_;
}

// The view's size or scale, or the fonts, changed: every box measures again.
void Pipeline::Invalidate() {
  needs_paint_ = true;
  if (RenderObject* root = root_render_object()) root->MarkSubtreeNeedsLayout();
}

// What has the focus usually looks it, so a change is painted.
void Pipeline::SetFocus(KeyTarget* target) {
  if (focus_ == target) return;
  KeyTarget* previous = focus_;
  focus_ = target;
  if (previous) previous->FocusLost();
  MarkNeedsPaint();
}

void Pipeline::RequestAutofocus(KeyTarget* target) {
  autofocus_ = target;
  if (has_keyboard_ && !focus_) SetFocus(target);
}

void Pipeline::MoveFocus(bool forward) {
  std::vector<KeyTarget*> order;
  for (RenderObject* object : FocusOrder(root_render_object())) {
    if (auto* target = dynamic_cast<KeyTarget*>(object)) order.push_back(target);
  }
  if (order.empty()) return;
  const auto at = std::find(order.begin(), order.end(), focus_);
  const auto count = static_cast<std::ptrdiff_t>(order.size());
  std::ptrdiff_t next = 0;
  if (at == order.end()) {
    next = forward ? 0 : count - 1;
  } else {
    next = ((at - order.begin()) + (forward ? 1 : -1) + count) % count;
  }
  SetFocus(order[static_cast<std::size_t>(next)]);
}

void Pipeline::ForgetTarget(const RenderObject* target) {
  auto forget = [target](std::vector<RenderObject*>& list) {
    list.erase(std::remove(list.begin(), list.end(), target), list.end());
  };
  forget(hovered_);
  forget(pressed_);
  // A render object that takes keys is a KeyTarget too, at another address.
  if (focus_ && dynamic_cast<const RenderObject*>(focus_) == target) focus_ = nullptr;
  if (autofocus_ && dynamic_cast<const RenderObject*>(autofocus_) == target) autofocus_ = nullptr;
  if (semantics_) semantics_->Forget(target);
}

void Pipeline::ClaimPointer(RenderObject* owner) {
  std::vector<RenderObject*> others;
  others.swap(pressed_);
  for (RenderObject* target : others) {
    if (target == owner) {
      pressed_.push_back(target);
    } else {
      target->CancelPointer();
    }
  }
}

Cursor Pipeline::cursor() const {
  for (const RenderObject* target : hovered_) {
    if (target->PointerCursor() != Cursor::kBasic) return target->PointerCursor();
  }
  return Cursor::kBasic;
}

void Pipeline::RemoveBackTarget(BackTarget* target) {
  back_targets_.erase(std::remove(back_targets_.begin(), back_targets_.end(), target), back_targets_.end());
}

std::vector<RenderObject*> Pipeline::HitTest(Point position) {
  HitTestResult result;
  if (RenderObject* root = root_render_object()) root->HitTest(result, position);
  return result.path;
}

void Pipeline::Deliver(const std::vector<RenderObject*>& targets, const engine::InputEvent& event,
                       engine::InputEvent::Kind kind, bool first_only) {
  // Builds run at frames, never during delivery, so every target stays alive through it.
  for (RenderObject* target : targets) {
    const Offset origin = target->OriginInView();
    const PointerEvent pointer{kind, {event.x - origin.dx, event.y - origin.dy}, event.wheel_dy};
    if (target->HandlePointer(pointer) && first_only) break;
  }
}

void Pipeline::DispatchPointer(const engine::InputEvent& event) {
  using Kind = engine::InputEvent::Kind;
  std::vector<RenderObject*> under;
  if (event.kind != Kind::kPointerLeave) under = HitTest({event.x, event.y});
  // Objects the pointer left hear of it first.
  std::vector<RenderObject*> left;
  for (RenderObject* target : hovered_) {
    if (std::find(under.begin(), under.end(), target) == under.end()) left.push_back(target);
  }
  hovered_ = under;
  Deliver(left, event, Kind::kPointerLeave);
  switch (event.kind) {
    case Kind::kPointerDown:
      pressed_ = under;
      Deliver(under, event, Kind::kPointerDown);
      break;
    case Kind::kPointerUp: {
      std::vector<RenderObject*> pressed;
      pressed.swap(pressed_);
      Deliver(pressed, event, Kind::kPointerUp);
      break;
    }
    case Kind::kPointerMove:
      // A copy: a target may claim the press while it is delivered.
      Deliver(std::vector<RenderObject*>(pressed_.empty() ? under : pressed_), event, Kind::kPointerMove);
      break;
    case Kind::kWheel:
      Deliver(under, event, Kind::kWheel, true);
      break;
    default:
      break;
  }
}

void Pipeline::HandleInput(const engine::InputEvent& event) {
  using Kind = engine::InputEvent::Kind;
  switch (event.kind) {
    case Kind::kFocusIn:
      has_keyboard_ = true;
      if (!focus_ && autofocus_) SetFocus(autofocus_);
      break;
    case Kind::kFocusOut:
      has_keyboard_ = false;
      break;
    case Kind::kKeyDown:
      if (event.key == keys::kTab && !event.control && !event.alt) {
        MoveFocus(!event.shift);
        break;
      }
      if (focus_) focus_->HandleKey(event);
      break;
    case Kind::kKeyUp:
    case Kind::kText:
      if (focus_) focus_->HandleKey(event);
      break;
    case Kind::kBack:
      if (!back_targets_.empty()) back_targets_.back()->HandleBack();
      break;
    default:
      DispatchPointer(event);
      if (const Cursor wished = cursor(); wished != shown_cursor_) {
        shown_cursor_ = wished;
        engine::Runtime::Current().SetPointerShape(wished == Cursor::kClick ? engine::PointerShape::kClick
                                                                            : engine::PointerShape::kBasic);
      }
      break;
  }
}

void RunApp(WidgetPtr root) { engine::Runtime::Current().SetClient(std::make_unique<Pipeline>(std::move(root))); }

}  // namespace tk

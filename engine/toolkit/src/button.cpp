/*
 * Turns pointer and key input into presses of a push button, and lays out and paints it.
 * FilledButton::Build reads the theme and wraps icon and label in a ButtonSurface, whose Configure
 * passes look and callback to the RenderButton. That object keeps the hover and press flags,
 * repaints when they change, and ends each completed press, by pointer or key, in Activate.
 */
#include "toolkit/button.h"

#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace tk {
namespace {

constexpr engine::Color kWhite{0xFFFFFFFF};
constexpr engine::Color kBlack{0xFF000000};
constexpr double kHoverLighten = 0.08;
constexpr double kPressDarken = 0.12;
constexpr double kRingGap = 2;
constexpr double kRingWidth = 2;

struct ButtonSurface final : SingleChildRenderWidget<RenderButton> {
  ButtonSurface(const ThemeData& theme, std::function<void()> on_pressed, bool autofocus, WidgetPtr child)
      : SingleChildRenderWidget(std::move(child)),
        theme(theme),
        on_pressed(std::move(on_pressed)),
        autofocus(autofocus) {}
  void Configure(RenderButton& render) const override {
    render.SetLook(theme.colors.primary, theme.colors.primary, theme.corner_radius);
    render.SetMinHeight(FilledButton::kHeight);
    render.SetOnPressed(on_pressed);
    render.SetAutofocus(autofocus);
  }

  ThemeData theme;
  std::function<void()> on_pressed;
  bool autofocus;
};

}  // namespace

bool RenderButton::focused() const { return CurrentPipeline().focus() == this; }

void RenderButton::SetState(bool hovered, bool pressed) {
  if (hovered == hovered_ && pressed == pressed_) return;
  hovered_ = hovered;
  pressed_ = pressed;
  MarkNeedsPaint();
}

// Positions are relative to the button. Moving out while pressed keeps pressed_, so a press
// dragged out and back still counts, while a release outside only clears it.
bool RenderButton::HandlePointer(const PointerEvent& event) {
  using Kind = engine::InputEvent::Kind;
  const bool inside = Contains(event.position);
  switch (event.kind) {
    case Kind::kPointerMove:
      SetState(inside, pressed_);
      return true;
    case Kind::kPointerLeave:
      SetState(false, pressed_);
      return true;
    case Kind::kPointerDown:
      CurrentPipeline().SetFocus(this);
      SetState(true, true);
      return true;
    case Kind::kPointerUp: {
      // Read before SetState clears it; a release without an earlier press here must not activate.
      const bool was_pressed = pressed_;
      SetState(inside, false);
      if (was_pressed && inside) Activate();
      return true;
    }
    default:
      return false;
  }
}

// Only the first time: a rebuild that describes the button again asks for nothing.
void RenderButton::SetAutofocus(bool autofocus) {
  if (autofocus && !autofocus_) CurrentPipeline().RequestAutofocus(this);
  autofocus_ = autofocus;
}

// Space acts on release and looks pressed meanwhile, as a press of the pointer does.
void RenderButton::HandleKey(const engine::InputEvent& event) {
  using Kind = engine::InputEvent::Kind;
  if (event.kind == Kind::kKeyDown && event.key == keys::kEnter) {
    Activate();
  } else if (event.kind == Kind::kKeyDown && event.key == keys::kSpace) {
    space_down_ = true;
    SetState(hovered_, true);
  } else if (event.kind == Kind::kKeyUp && event.key == keys::kSpace && space_down_) {
    space_down_ = false;
    SetState(hovered_, false);
    Activate();
  }
}

// Without the focus the key-up goes elsewhere, so a held Space is dropped here; otherwise the
// button would stay pressed and a later Space release could fire it.
void RenderButton::FocusLost() {
  if (!space_down_) return;
  space_down_ = false;
  SetState(hovered_, false);
}

void RenderButton::DescribeSemantics(SemanticsDescription& description) const {
  description.role = SemanticsRole::kButton;
  description.focusable = true;
  description.pressable = true;
}

void RenderButton::Activate() {
  if (on_pressed_) on_pressed_();
}

// The child is measured first and then centred. With a minimum height of 40, a 60 by 20 child
// under loose limits gives a 60 by 40 button and puts the child at (0, 10).
Size RenderButton::PerformLayout(const Constraints& constraints) {
  if (children().empty()) return constraints.Constrain({0, min_height_});
  RenderObject* child = children().front();
  child->Layout(constraints.Loosen());
  const Size size = constraints.Constrain({child->size().width, std::max(child->size().height, min_height_)});
  child->set_offset({(size.width - child->size().width) / 2, (size.height - child->size().height) / 2});
  return size;
}

engine::Color RenderButton::FillColor() const {
  // Pressed is tested first because a pointer press sets both flags.
  if (pressed_) return Mix(color_, kBlack, kPressDarken);
  if (hovered_) return Mix(color_, kWhite, kHoverLighten);
  return color_;
}

void RenderButton::PerformPaint(Canvas& canvas, Offset origin) {
  const Rect box{origin.dx, origin.dy, size().width, size().height};
  if (focused()) {
    // The stroke straddles its path: 2 + 2 / 2 = 3 puts it from 2 to 4 outside the box, leaving a
    // gap of 2. It lies beyond size(), and the radius grows by the same 3 to keep the corners
    // parallel.
    const double d = kRingGap + kRingWidth / 2;
    canvas.DrawRRect(
        {box.Inflated(d), radius_ + d},
        engine::Paint{.color = focus_color_, .style = engine::PaintStyle::kStroke, .stroke_width = kRingWidth});
  }
  canvas.DrawRRect({box, radius_}, engine::Paint{.color = FillColor()});
  PaintChildren(canvas, origin);
}

WidgetPtr FilledButton::Build(BuildContext& context) const {
  const ThemeData& theme = ThemeOf(context);
  const TextStyle style{.size = kLabelSize, .weight = 600, .color = theme.colors.on_primary};
  std::vector<WidgetPtr> content;
  if (icon_) content = {icon_, Make<SizedBox>(8, std::nullopt)};
  content.push_back(Make<Text>(label_, style, TextAlign::kStart));
  return Make<ButtonSurface>(theme, on_pressed_, autofocus_,
                             Make<Padding>(EdgeInsets::Symmetric(22, 0), Row(std::move(content))));
}

}  // namespace tk

// A filled button: a symbol and a label on the theme's primary colour.
#pragma once

#include <functional>
#include <string>

#include "toolkit/pipeline.h"
#include "toolkit/widget.h"

namespace tk {

// The pressable surface: paints a rounded box in its colour, a little lighter under the pointer,
// darker while pressed, with a ring while it has the keyboard focus. A press takes the focus; the
// action runs on a release inside the box, or while focused on Enter, or on Space once released.
class RenderButton final : public RenderObject, public KeyTarget {
 public:
  void SetLook(engine::Color color, engine::Color focus_color, double radius) {
    SetPaintProperty(color_, color);
    SetPaintProperty(focus_color_, focus_color);
    SetPaintProperty(radius_, radius);
  }
  void SetMinHeight(double min_height) { SetLayoutProperty(min_height_, min_height); }
  void SetOnPressed(std::function<void()> on_pressed) { on_pressed_ = std::move(on_pressed); }
  // Takes the focus when it appears, if the view has the keyboard and nothing else has the focus.
  void SetAutofocus(bool autofocus);

  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  bool focused() const;

  bool HandlePointer(const PointerEvent& event) override;
  void CancelPointer() override { SetState(hovered_, false); }
  Cursor PointerCursor() const override { return Cursor::kClick; }
  void HandleKey(const engine::InputEvent& event) override;
  void FocusLost() override;
  void DescribeSemantics(SemanticsDescription& description) const override;
  void Activate() override;

 protected:
  Size PerformLayout(const Constraints& constraints) override;
  void PerformPaint(Canvas& canvas, Offset origin) override;
  bool HitsSelf(Point) const override { return true; }

 private:
  void SetState(bool hovered, bool pressed);
  engine::Color FillColor() const;

  engine::Color color_;
  engine::Color focus_color_;
  double radius_ = 10;
  double min_height_ = 0;
  std::function<void()> on_pressed_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool space_down_ = false;
  bool autofocus_ = false;
};

class FilledButton final : public StatelessWidget {
 public:
  // `icon` may be null: the label alone.
  FilledButton(WidgetPtr icon, std::string label, std::function<void()> on_pressed, bool autofocus = false)
      : icon_(std::move(icon)), label_(std::move(label)), on_pressed_(std::move(on_pressed)), autofocus_(autofocus) {}
  WidgetPtr Build(BuildContext& context) const override;

  // The label's size; the icon is expected at about 20.
  static constexpr double kLabelSize = 15;
  static constexpr double kHeight = 48;

 private:
  WidgetPtr icon_;
  std::string label_;
  std::function<void()> on_pressed_;
  bool autofocus_;
};

}  // namespace tk

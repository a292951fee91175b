// Layout and painting widgets: layers, alignment, padding, sizes, columns and rows, backgrounds,
// clipping, paint-time translation, group opacity, pointer blocking and what assistive technologies
// are told.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/color.h"
#include "toolkit/widget.h"

namespace tk {

using engine::Color;

// Layers: every child fills the area, later children on top.
class RenderStack final : public RenderObject {
 protected:
  Size PerformLayout(const Constraints& constraints) override;
};

class Stack final : public RenderWidget {
 public:
  explicit Stack(std::vector<WidgetPtr> children) : children_(std::move(children)) {}
  std::unique_ptr<RenderObject> CreateRenderObject() const override { return std::make_unique<RenderStack>(); }
  void UpdateRenderObject(RenderObject&) const override {}
  std::vector<WidgetPtr> Children() const override { return children_; }

 private:
  std::vector<WidgetPtr> children_;
};

// Places its child within its area: -1 is the start, 0 the centre, 1 the end of each axis.
class RenderAlign final : public RenderObject {
 public:
  void SetAlignment(double x, double y) {
    SetLayoutProperty(x_, x);
    SetLayoutProperty(y_, y);
  }

 protected:
  Size PerformLayout(const Constraints& constraints) override;

 private:
  double x_ = 0;
  double y_ = 0;
};

class Align final : public SingleChildRenderWidget<RenderAlign> {
 public:
  Align(double x, double y, WidgetPtr child) : SingleChildRenderWidget(std::move(child)), x_(x), y_(y) {}
  void Configure(RenderAlign& render) const override { render.SetAlignment(x_, y_); }

 private:
  double x_;
  double y_;
};

inline WidgetPtr Center(WidgetPtr child) { return Make<Align>(0, 0, std::move(child)); }

struct EdgeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  static EdgeInsets All(double v) { return {v, v, v, v}; }
  static EdgeInsets Symmetric(double horizontal, double vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

class RenderPadding final : public RenderObject {
 public:
  void SetInsets(EdgeInsets insets) { SetLayoutProperty(insets_, insets); }

 protected:
  Size PerformLayout(const Constraints& constraints) override;

 private:
  EdgeInsets insets_;
};

class Padding final : public SingleChildRenderWidget<RenderPadding> {
 public:
  Padding(EdgeInsets insets, WidgetPtr child) : SingleChildRenderWidget(std::move(child)), insets_(insets) {}
  void Configure(RenderPadding& render) const override { render.SetInsets(insets_); }

 private:
  EdgeInsets insets_;
};

// Narrows the constraints: fixed sizes, a maximum width.
class RenderConstrained final : public RenderObject {
 public:
  void SetSize(std::optional<double> width, std::optional<double> height) {
    SetLayoutProperty(width_, width);
    SetLayoutProperty(height_, height);
  }
  void SetMaxWidth(std::optional<double> max_width) { SetLayoutProperty(max_width_, max_width); }
  const std::optional<double>& width() const { return width_; }
  const std::optional<double>& height() const { return height_; }

 protected:
  Size PerformLayout(const Constraints& constraints) override;

 private:
  std::optional<double> width_;
  std::optional<double> height_;
  std::optional<double> max_width_;
};

class SizedBox final : public SingleChildRenderWidget<RenderConstrained> {
 public:
  SizedBox(std::optional<double> width, std::optional<double> height, WidgetPtr child = nullptr)
      : SingleChildRenderWidget(std::move(child)), width_(width), height_(height) {}
  void Configure(RenderConstrained& render) const override { render.SetSize(width_, height_); }

 private:
  std::optional<double> width_;
  std::optional<double> height_;
};

inline WidgetPtr Gap(double size) { return Make<SizedBox>(size, size); }

class MaxWidth final : public SingleChildRenderWidget<RenderConstrained> {
 public:
  MaxWidth(double max_width, WidgetPtr child) : SingleChildRenderWidget(std::move(child)), max_width_(max_width) {}
  void Configure(RenderConstrained& render) const override { render.SetMaxWidth(max_width_); }

 private:
  double max_width_;
};

enum class Axis { kHorizontal, kVertical };

// Children one after the other along the axis, taking only their content's length; across the axis
// each is centred in the widest.
class RenderFlex final : public RenderObject {
 public:
  void SetAxis(Axis axis) { SetLayoutProperty(axis_, axis); }

 protected:
  Size PerformLayout(const Constraints& constraints) override;

 private:
  Axis axis_ = Axis::kVertical;
};

class Flex : public RenderWidget {
 public:
  Flex(Axis axis, std::vector<WidgetPtr> children) : axis_(axis), children_(std::move(children)) {}
  std::unique_ptr<RenderObject> CreateRenderObject() const override;
  void UpdateRenderObject(RenderObject& render) const override { static_cast<RenderFlex&>(render).SetAxis(axis_); }
  std::vector<WidgetPtr> Children() const override { return children_; }

 private:
  Axis axis_;
  std::vector<WidgetPtr> children_;
};

inline WidgetPtr Column(std::vector<WidgetPtr> children) { return Make<Flex>(Axis::kVertical, std::move(children)); }
inline WidgetPtr Row(std::vector<WidgetPtr> children) { return Make<Flex>(Axis::kHorizontal, std::move(children)); }

// A box filled with a colour, its corners rounded when the radius is above 0.
class RenderColoredBox final : public RenderObject {
 public:
  void SetLook(Color color, double radius) {
    SetPaintProperty(color_, color);
    SetPaintProperty(radius_, radius);
  }

 protected:
  void PerformPaint(Canvas& canvas, Offset origin) override;
  bool HitsSelf(Point) const override { return true; }

 private:
  Color color_;
  double radius_ = 0;
};

class ColoredBox final : public SingleChildRenderWidget<RenderColoredBox> {
 public:
  ColoredBox(Color color, WidgetPtr child = nullptr, double radius = 0)
      : SingleChildRenderWidget(std::move(child)), color_(color), radius_(radius) {}
  void Configure(RenderColoredBox& render) const override { render.SetLook(color_, radius_); }

 private:
  Color color_;
  double radius_;
};

// Clips its child to its box, with rounded corners when the radius is above 0.
class RenderClip final : public RenderObject {
 public:
  void SetRadius(double radius) { SetPaintProperty(radius_, radius); }
  double radius() const { return radius_; }

 protected:
  void PerformPaint(Canvas& canvas, Offset origin) override;

 private:
  double radius_ = 0;
};

class Clip final : public SingleChildRenderWidget<RenderClip> {
 public:
  explicit Clip(WidgetPtr child, double radius = 0) : SingleChildRenderWidget(std::move(child)), radius_(radius) {}
  void Configure(RenderClip& render) const override { render.SetRadius(radius_); }

 private:
  double radius_;
};

// Moves what its child paints (and where it takes the pointer) without moving its layout slot.
class RenderTranslate final : public RenderObject {
 public:
  // Not the layout's offset(): where the child is painted and hit, from its slot.
  void SetTranslation(Offset translation) { SetPaintProperty(translation_, translation); }
  Offset translation() const { return translation_; }
  bool HitTest(HitTestResult& result, Point position) override;

 protected:
  void PerformPaint(Canvas& canvas, Offset origin) override;

 private:
  Offset translation_;
};

class Translate final : public SingleChildRenderWidget<RenderTranslate> {
 public:
  Translate(Offset offset, WidgetPtr child) : SingleChildRenderWidget(std::move(child)), offset_(offset) {}
  void Configure(RenderTranslate& render) const override { render.SetTranslation(offset_); }

 private:
  Offset offset_;
};

// Paints its child as one group at an opacity; with ignore_pointer, the child takes no pointer input.
class RenderOpacity final : public RenderObject {
 public:
  void SetOpacity(double opacity) { SetPaintProperty(opacity_, opacity); }
  double opacity() const { return opacity_; }
  // Hit testing asks at each event; nothing to paint.
  void SetIgnorePointer(bool ignore) { ignore_pointer_ = ignore; }
  bool HitTest(HitTestResult& result, Point position) override;
  void DescribeSemantics(SemanticsDescription& description) const override { description.hides_below = opacity_ <= 0; }

 protected:
  void PerformPaint(Canvas& canvas, Offset origin) override;

 private:
  double opacity_ = 1;
  bool ignore_pointer_ = false;
};

class Opacity final : public SingleChildRenderWidget<RenderOpacity> {
 public:
  Opacity(double opacity, WidgetPtr child, bool ignore_pointer = false)
      : SingleChildRenderWidget(std::move(child)), opacity_(opacity), ignore_pointer_(ignore_pointer) {}
  void Configure(RenderOpacity& render) const override {
    render.SetOpacity(opacity_);
    render.SetIgnorePointer(ignore_pointer_);
  }

 private:
  double opacity_;
  bool ignore_pointer_;
};

class RenderIgnorePointer final : public RenderObject {
 public:
  bool ignoring = true;
  bool HitTest(HitTestResult& result, Point position) override {
    return !ignoring && RenderObject::HitTest(result, position);
  }
};

class IgnorePointer final : public SingleChildRenderWidget<RenderIgnorePointer> {
 public:
  IgnorePointer(bool ignoring, WidgetPtr child) : SingleChildRenderWidget(std::move(child)), ignoring_(ignoring) {}
  void Configure(RenderIgnorePointer& render) const override { render.ignoring = ignoring_; }

 private:
  bool ignoring_;
};

// How its child is told to assistive technologies: by default one image with a label (a mark drawn
// with paths); a heading, named by the text below when the label is empty; a group of what is below,
// busy while something is under way there.
struct SemanticsProperties {
  SemanticsRole role = SemanticsRole::kImage;
  std::string label{};
  bool busy = false;
  friend bool operator==(const SemanticsProperties&, const SemanticsProperties&) = default;
};

class RenderSemantics final : public RenderObject {
 public:
  // Painted again when it changes: the tree is brought up to date with painted frames.
  void SetProperties(SemanticsProperties properties) { SetPaintProperty(properties_, std::move(properties)); }
  const std::string& label() const { return properties_.label; }
  void DescribeSemantics(SemanticsDescription& description) const override;

 private:
  SemanticsProperties properties_;
};

class Semantics final : public SingleChildRenderWidget<RenderSemantics> {
 public:
  Semantics(std::string label, WidgetPtr child)
      : Semantics(SemanticsProperties{.label = std::move(label)}, std::move(child)) {}
  Semantics(SemanticsProperties properties, WidgetPtr child)
      : SingleChildRenderWidget(std::move(child)), properties_(std::move(properties)) {}
  void Configure(RenderSemantics& render) const override { render.SetProperties(properties_); }

 private:
  SemanticsProperties properties_;
};

}  // namespace tk

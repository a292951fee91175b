// What widgets know of the view they are shown in.
#pragma once

#include "toolkit/layout.h"
#include "toolkit/widget.h"

namespace tk {

struct ViewData {
  Size size;                      // logical pixels
  double device_pixel_ratio = 1;  // physical pixels per logical pixel
  double bottom_inset = 0;        // logical pixels at the bottom covered by system decorations
  bool reduce_motion = false;     // the desktop asks for no movement: what moves fades in place instead

  friend bool operator==(const ViewData&, const ViewData&) = default;
};

// The view's data for the tree below; the pipeline puts one at the root and refreshes it each frame.
class MediaQuery final : public InheritedWidget {
 public:
  MediaQuery(ViewData data, WidgetPtr child) : InheritedWidget(std::move(child)), data(data) {}
  bool UpdateShouldNotify(const InheritedWidget& old_widget) const override {
    return static_cast<const MediaQuery&>(old_widget).data != data;
  }

  ViewData data;
};

// The nearest view data; the caller is rebuilt when it changes.
ViewData MediaQueryOf(BuildContext& context);

// Keeps its child out of the part of the view covered by system decorations at the bottom.
class SafeArea final : public StatelessWidget {
 public:
  explicit SafeArea(WidgetPtr child) : child_(std::move(child)) {}
  WidgetPtr Build(BuildContext& context) const override;

 private:
  WidgetPtr child_;
};

}  // namespace tk

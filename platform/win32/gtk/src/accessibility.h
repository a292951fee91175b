// What assistive technologies see of the views the engine draws in a frame: the frame's drawing area
// gets an accessible whose children are the views' semantics nodes, one AtkObject each, taken from the
// views' semantics mirrors, which they hand out through WM_GETOBJECT. Beside it in the frame's overlay,
// the native widgets (the web view) keep their own accessibles.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "win32/model.h"

namespace engine {
class SemanticsMirror;
}

namespace win32gtk {

class ViewAccessibility;

// A drawing area whose accessible is the one below.
GtkWidget* NewDrawnArea();

class DrawnAccessibility {
 public:
  // A shown descendant of the frame's window, with its rectangle in the client area.
  struct ShownWindow {
    HWND hwnd;
    RECT rect;
  };
  using Lister = std::function<std::vector<ShownWindow>()>;

  // `area` comes from NewDrawnArea and outlives this; `shown` lists the frame's shown windows, bottom to top.
  DrawnAccessibility(GtkWidget* area, Lister shown);
  ~DrawnAccessibility();
  DrawnAccessibility(const DrawnAccessibility&) = delete;
  DrawnAccessibility& operator=(const DrawnAccessibility&) = delete;

  // The frame's windows changed: views shown or hidden, come or gone. Nothing until an assistive
  // technology asked for the area's children.
  void Sync();

  // The area's accessible.
  int CountChildren();
  AtkObject* ChildAt(int index);  // a new reference, or null
  AtkObject* area_accessible() const;
  // The scale of the area's pixels, and where `hwnd`'s client area is in it (physical pixels).
  int Scale() const;
  POINT OriginOf(HWND hwnd) const;
  // A view's mirror goes: so do its objects.
  void Forget(ViewAccessibility* view);
  // How many of the area's children the shown views before `view` hold.
  int OffsetOf(const ViewAccessibility* view) const;

 private:
  void Start();

  GtkWidget* area_;
  Lister shown_;
  bool started_ = false;
  std::vector<HWND> asked_;  // windows asked for a mirror
  std::vector<std::unique_ptr<ViewAccessibility>> views_;
};

}  // namespace win32gtk

// One top-level window of the model as a GtkWindow: a header bar for the caption and one drawing area
// for the client area, on which the window's descendants are drawn in their stacking order. Descendants
// whose content is a native widget have it placed above the drawing, in an overlay.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "accessibility.h"
#include "platform/owners.h"
#include "win32/model.h"

namespace win32gtk {

class Presenter;

class Frame {
 public:
  Frame(HWND hwnd, Presenter& presenter);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Mirrors the model's state of the window and its descendants.
  void Sync();
  // A descendant published new pixels.
  void Redraw(HWND hwnd);
  // Presents the window; on Wayland with the activation token of the start that asked, without which
  // the compositor may only mark it as wanting attention.
  void Raise(std::string_view activation_token);
  // Places, moves, shows and hides the native content of the window's descendants; gives back (without
  // destroying) the widgets of windows that left the frame, died or dropped their content.
  void SyncNatives();
  bool HoldsNatives() const { return !natives_.empty(); }
  // The model gave the focus to `hwnd`, a window of this frame: GTK's focus follows.
  void Focus(HWND hwnd);
  // The window's descendants changed, or one went: what assistive technologies see follows.
  void SyncAccessibility() { accessibility_->Sync(); }
  // The window's scale factor may have changed: WM_DPICHANGED if it did.
  void CheckScale();
  // The pointer takes the model's current shape over the window's client area.
  void ShowCursor();
  // Shown by the model and not yet drawn by GTK.
  bool DrawPending() const { return map_source_ != 0 || map_due_ || (shown_ && !drawn_); }

 private:
  struct Native {
    GtkWidget* widget;
    RECT rect;  // physical pixels, in the client area
    bool visible;
  };
  using Natives = std::unordered_map<HWND, Native>;

  struct Target {
    HWND hwnd;
    POINT local;  // physical pixels, relative to the target's client area
  };

  // GTK's layout of the window with its caption in the normal state, in logical pixels, as last allocated.
  struct Layout {
    GdkRectangle content;  // the overlay, below the header bar
    int title_top;         // the header bar's top
    int width;             // the whole window, margins included
    int height;
    bool operator==(const Layout& other) const;
  };
  // What lies between the model's rectangle of the window, the outer edge a user sees, and what GTK and X
  // know of it, while the window has its caption and normal state.
  struct Decoration {
    win32model::FrameInsets insets;  // physical pixels, from the outer edge to the drawing area
    POINT gtk_offset;                // logical pixels: GTK's position of the window less the outer corner
    POINT window_offset;             // physical pixels: the outer corner less X's corner of the window
  };

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean OnProperty(GtkWidget*, GdkEventProperty*, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer self);
  static void OnAllocate(GtkWidget*, GdkRectangle*, gpointer self);
  static void OnContentAllocate(GtkWidget*, GdkRectangle*, gpointer self);
  static gboolean UpdateDecorationLater(gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll*, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self);
  static gboolean OnChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static void OnSetFocus(GtkWindow*, GtkWidget* focus, gpointer self);
  static void OnScaleFactor(GObject*, GParamSpec*, gpointer self);
  static gboolean MapLater(gpointer self);

  // Visits the visible descendants of the window bottom to top, parents before their children, with each
  // one's rectangle and visible part in the coordinates of the client area.
  using Visitor = std::function<void(HWND, const RECT& rect, const RECT& clip)>;
  void ForEachVisible(const Visitor& visit) const;
  int Scale() const;
  SIZE FrameExtra() const;  // what the model's frame adds to the client size
  // Whether GTK lays the window out with its caption in the normal state.
  bool Decorated() const;
  // The one place that knows the decoration: the window manager's frame (_NET_FRAME_EXTENTS), the
  // client-side decoration's invisible margins (_GTK_FRAME_EXTENTS), and the layout's visible border and
  // header bar. Nothing before the first such layout.
  std::optional<Decoration> MeasureDecoration() const;
  // Measures again and tells the model when the insets changed.
  void UpdateDecoration();
  // GTK's logical position of the window whose outer corner is the model's; and the other way round.
  POINT GtkPosition(const RECT& rect) const;
  POINT ModelPosition(int x, int y) const;
  POINT GtkOffset() const;
  // The outer corner of the window whose X window's corner is at x, y (logical, on the root window).
  POINT ModelPositionOfWindow(int x, int y) const;
  // The window is full screen for GTK or already for the window manager, whoever asked: while the model
  // wants it otherwise, the window manager has not answered yet.
  bool ShownFullScreen() const;
  void SyncGeometry(const win32model::WindowState& state);
  void SyncPosition(const win32model::WindowState& state);
  void SyncSize();
  void SyncShowState(const win32model::WindowState& state);
  void SyncLook();
  void SyncMinimumSize();
  void Draw(cairo_t* cr);
  Target TargetAt(double x, double y) const;
  void PostPointer(UINT message, WPARAM wparam, double x, double y);
  void SetHeaderVisible(bool visible);
  // The window whose native widget is `widget` or holds it, or null.
  HWND NativeHolding(GtkWidget* widget) const;

  HWND hwnd_;
  Presenter& presenter_;
  platform::Toplevel window_;
  // X: the program places the window and reads where it is. Wayland: the compositor alone knows.
  const bool placed_by_program_;
  // The window's descendants: the window owns them.
  GtkWidget* header_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* area_ = nullptr;
  Natives natives_;
  std::unique_ptr<DrawnAccessibility> accessibility_;
  int scale_ = 1;  // the scale the model last heard of
  platform::Ref<GtkCssProvider> css_;
  std::string css_text_;
  bool dark_ = false;
  bool shown_ = false;
  bool drawn_ = false;    // since it was last shown
  bool map_due_ = false;  // the model is done showing the window: map it
  guint map_source_ = 0;
  bool full_screen_ = false;
  std::optional<Layout> layout_;
  guint decoration_source_ = 0;
  std::optional<Decoration> decoration_;
  std::optional<POINT> known_position_;  // logical; last asked of GTK or reported by it
  // Where the window was when the position last asked was asked, until the server reports it elsewhere.
  std::optional<POINT> moving_from_;
  int gtk_state_ = SW_SHOWNORMAL;       // as GTK last reported it
  std::optional<SIZE> requested_size_;  // logical client size asked of GTK and not yet allocated
  HWND captured_ = nullptr;             // the child that got the button press holds the pointer
  HWND hovered_ = nullptr;
  // Last: they go first, before anything the handlers reach.
  std::vector<platform::Connection> connections_;
};

}  // namespace win32gtk

#include "frame.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "presenter.h"
#include "win32/gtk_input.h"
#include "win32/gtk_mapping.h"
#include "win32/utf8.h"
#include "win32/win32.h"

namespace win32gtk {
namespace {

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void VisitVisible(HWND parent, POINT origin, const RECT& clip,
                  const std::function<void(HWND, const RECT&, const RECT&)>& visit) {
  for (HWND child : win32model::ChildrenOf(parent)) {
    const std::optional<win32model::WindowState> state = win32model::StateOf(child);
    if (!state || !state->visible) continue;
    const RECT rect{state->rect.left + origin.x, state->rect.top + origin.y, state->rect.right + origin.x,
                    state->rect.bottom + origin.y};
    const RECT visible = Intersect(rect, clip);
    if (Width(visible) <= 0 || Height(visible) <= 0) continue;
    visit(child, rect, visible);
    VisitVisible(child, POINT{rect.left, rect.top}, visible, visit);
  }
}

// The native content of the descendants of `parent`, shown when they and all their ancestors are.
using NativeVisitor = std::function<void(HWND, GtkWidget*, const RECT& rect, bool visible)>;
void CollectNatives(HWND parent, POINT origin, bool visible, const NativeVisitor& found) {
  for (HWND child : win32model::ChildrenOf(parent)) {
    const std::optional<win32model::WindowState> state = win32model::StateOf(child);
    if (!state) continue;
    const RECT rect{state->rect.left + origin.x, state->rect.top + origin.y, state->rect.right + origin.x,
                    state->rect.bottom + origin.y};
    const bool shown = visible && state->visible;
    if (void* widget = win32model::NativeContent(child)) found(child, GTK_WIDGET(widget), rect, shown);
    CollectNatives(child, POINT{rect.left, rect.top}, shown, found);
  }
}

// A property of four cardinals on the window, such as frame extents (left, right, top, bottom), in device
// pixels, as the model's insets.
std::optional<win32model::FrameInsets> ExtentsOf(GdkWindow* window, const char* name) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_WINDOW(window)) return std::nullopt;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<win32model::FrameInsets> extents;
  gdk_x11_display_error_trap_push(gdk_window_get_display(window));
  if (XGetWindowProperty(display, GDK_WINDOW_XID(window),
                         gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), name), 0, 4, False,
                         XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && items == 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    extents = win32model::FrameInsets{static_cast<LONG>(values[0]), static_cast<LONG>(values[2]),
                                      static_cast<LONG>(values[1]), static_cast<LONG>(values[3])};
  }
  if (data) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
  return extents;
#else
  return std::nullopt;
#endif
}

// Whether the window manager shows the window full screen, as the server has it now: GDK hears of it
// after the window has already moved.
bool ManagerShowsFullScreen(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (!GDK_IS_X11_WINDOW(window)) return false;
  GdkDisplay* display = gdk_window_get_display(window);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool full_screen = false;
  gdk_x11_display_error_trap_push(display);
  if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window),
                         gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type,
                         &format, &items, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const Atom wanted = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_FULLSCREEN");
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    full_screen = std::find(atoms, atoms + items, wanted) != atoms + items;
  }
  if (data) XFree(data);
  gdk_x11_display_error_trap_pop_ignored(display);
  return full_screen;
#else
  return false;
#endif
}

// Whether the window system lets a program place its windows and tells it where they are: X does;
// Wayland leaves the position to the compositor and keeps it from the program.
bool SystemPlacesByProgram(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(window));
#else
  return false;
#endif
}

bool WindowManagerDoesFullScreen(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
  }
#endif
  return true;
}

}  // namespace

Frame::Frame(HWND hwnd, Presenter& presenter)
    : hwnd_(hwnd),
      presenter_(presenter),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      placed_by_program_(SystemPlacesByProgram(window_.get())) {
  const std::string name = "quenlore-" + std::to_string(reinterpret_cast<std::uintptr_t>(hwnd));
  gtk_widget_set_name(window_.get(), name.c_str());
  header_ = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_), TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(window_.get()), header_);
  overlay_ = gtk_overlay_new();
  area_ = NewDrawnArea();
  accessibility_ = std::make_unique<DrawnAccessibility>(area_, [this] {
    std::vector<DrawnAccessibility::ShownWindow> shown;
    ForEachVisible([&](HWND hwnd, const RECT& rect, const RECT&) { shown.push_back({hwnd, rect}); });
    return shown;
  });
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
  // Takes GTK's focus back from a native widget when the model's focus leaves it.
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_container_add(GTK_CONTAINER(overlay_), area_);
  gtk_container_add(GTK_CONTAINER(window_.get()), overlay_);
  // Not gtk_widget_show_all on the window: the native widgets are shown with their windows only.
  gtk_widget_show_all(header_);
  gtk_widget_show(area_);
  gtk_widget_show(overlay_);
  // The window manager's frame extents come as a property.
  gtk_widget_add_events(window_.get(), GDK_PROPERTY_CHANGE_MASK);
  scale_ = Scale();
  css_ = platform::Ref(gtk_css_provider_new());
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_.get()), GTK_STYLE_PROVIDER(css_.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  const auto connect = [this](gpointer instance, const char* signal, GCallback handler, bool after = false) {
    connections_.push_back(platform::Connect(instance, signal, handler, this, after));
  };
  connect(window_.get(), "delete-event", G_CALLBACK(OnDelete));
  connect(window_.get(), "configure-event", G_CALLBACK(OnConfigure));
  connect(window_.get(), "property-notify-event", G_CALLBACK(OnProperty));
  // After GTK's own handler, so that GTK lays the window out for its new state when this one asks.
  connect(window_.get(), "window-state-event", G_CALLBACK(OnWindowState), true);
  connect(window_.get(), "focus-in-event", G_CALLBACK(OnFocusIn));
  connect(window_.get(), "key-press-event", G_CALLBACK(OnKey));
  connect(window_.get(), "key-release-event", G_CALLBACK(OnKey));
  connect(window_.get(), "set-focus", G_CALLBACK(OnSetFocus), true);
  connect(window_.get(), "notify::scale-factor", G_CALLBACK(OnScaleFactor));
  connect(overlay_, "get-child-position", G_CALLBACK(OnChildPosition));
  connect(overlay_, "size-allocate", G_CALLBACK(OnContentAllocate));
  connect(area_, "size-allocate", G_CALLBACK(OnAllocate));
  connect(area_, "draw", G_CALLBACK(OnDraw));
  connect(area_, "motion-notify-event", G_CALLBACK(OnMotion));
  connect(area_, "button-press-event", G_CALLBACK(OnButton));
  connect(area_, "button-release-event", G_CALLBACK(OnButton));
  connect(area_, "scroll-event", G_CALLBACK(OnScroll));
  connect(area_, "leave-notify-event", G_CALLBACK(OnLeave));
}

Frame::~Frame() {
  // Nothing that follows may reach this half-destroyed frame: removing the native widgets moves GTK's
  // focus, and destroying the window unmaps it.
  connections_.clear();
  if (map_source_) g_source_remove(map_source_);
  if (decoration_source_) g_source_remove(decoration_source_);
  // Destroying the window would destroy its children, and the native widgets are not ours.
  for (const auto& [hwnd, native] : natives_) gtk_container_remove(GTK_CONTAINER(overlay_), native.widget);
  natives_.clear();
  gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(window_.get()), GTK_STYLE_PROVIDER(css_.get()));
}

void Frame::ForEachVisible(const Visitor& visit) const {
  RECT client{};
  GetClientRect(hwnd_, &client);
  VisitVisible(hwnd_, POINT{0, 0}, client, visit);
}

int Frame::Scale() const { return std::max(gtk_widget_get_scale_factor(window_.get()), 1); }

SIZE Frame::FrameExtra() const {
  RECT window{};
  RECT client{};
  GetWindowRect(hwnd_, &window);
  GetClientRect(hwnd_, &client);
  return SIZE{Width(window) - Width(client), Height(window) - Height(client)};
}

void Frame::Sync() {
  const std::optional<win32model::WindowState> state = win32model::StateOf(hwnd_);
  if (!state) return;
  accessibility_->Sync();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_), win32::WideToUtf8(state->title).c_str());
  SyncLook();
  SyncNatives();
  if (!state->visible) {
    if (shown_) gtk_widget_hide(window_.get());
    shown_ = false;
    drawn_ = false;
    map_due_ = false;
    return;
  }
  if (!shown_ && !map_due_) {
    // ShowWindow makes a window visible before it applies the state it shows it in. The real window
    // maps once the model is done, already in that state: asked before mapping, the state needs no
    // window manager's answer, and a maximized window never flashes at its normal size.
    if (!map_source_) map_source_ = g_idle_add_full(G_PRIORITY_HIGH, MapLater, this, nullptr);
    return;
  }
  SetHeaderVisible((state->style & WS_CAPTION) == WS_CAPTION);
  // Without a window manager that does full screen, the model's rectangle, the whole monitor, is applied
  // as any other.
  const bool full_screen =
      WantsFullScreen(state->style, state->rect, win32model::Monitors()) && WindowManagerDoesFullScreen(window_.get());
  if (full_screen != full_screen_) {
    full_screen_ = full_screen;
    if (full_screen) {
      gtk_window_fullscreen(GTK_WINDOW(window_.get()));
    } else {
      gtk_window_unfullscreen(GTK_WINDOW(window_.get()));
    }
  }
  SyncShowState(*state);
  if (!shown_) {
    map_due_ = false;
    SyncMinimumSize();
    SyncGeometry(*state);
    // Shown without a focus, GTK would give it to the first widget that takes it: the model decides.
    if (natives_.contains(GetFocus())) {
      Focus(GetFocus());
    } else {
      gtk_widget_grab_focus(area_);
    }
    gtk_widget_show(window_.get());
    shown_ = true;
  }
  // Leaving full screen, GTK lays the window out without its decoration until the window manager has
  // answered: the geometry waits for that answer (OnWindowState).
  if (state->show_state == SW_SHOWNORMAL && !full_screen_ && !ShownFullScreen()) SyncGeometry(*state);
  gtk_widget_queue_draw(area_);
}

gboolean Frame::MapLater(gpointer data) {
  auto* self = static_cast<Frame*>(data);
  self->map_source_ = 0;
  self->map_due_ = true;
  // The decoration is known before the window maps, so that it maps at the model's outer rectangle. The
  // model may answer with a new client size, and sync the frame meanwhile.
  if (const std::optional<win32model::WindowState> state = win32model::StateOf(self->hwnd_)) {
    self->SetHeaderVisible((state->style & WS_CAPTION) == WS_CAPTION);
    gtk_widget_realize(self->window_.get());
    self->UpdateDecoration();
  }
  self->Sync();
  return G_SOURCE_REMOVE;
}

void Frame::SyncNatives() {
  Natives wanted;
  CollectNatives(hwnd_, POINT{0, 0}, true, [&](HWND hwnd, GtkWidget* widget, const RECT& rect, bool visible) {
    wanted.emplace(hwnd, Native{widget, rect, visible});
  });
  for (const auto& [hwnd, native] : natives_) {
    const auto kept = wanted.find(hwnd);
    if (kept == wanted.end() || kept->second.widget != native.widget) {
      gtk_container_remove(GTK_CONTAINER(overlay_), native.widget);
    }
  }
  bool moved = false;
  for (const auto& [hwnd, native] : wanted) {
    const auto placed = natives_.find(hwnd);
    if (placed == natives_.end() || placed->second.widget != native.widget) {
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), native.widget);
    } else if (!SameRect(placed->second.rect, native.rect)) {
      moved = true;
    }
    gtk_widget_set_visible(native.widget, native.visible);
  }
  natives_ = std::move(wanted);
  if (moved) gtk_widget_queue_allocate(overlay_);
}

HWND Frame::NativeHolding(GtkWidget* widget) const {
  if (!widget) return nullptr;
  for (const auto& [hwnd, native] : natives_) {
    if (widget == native.widget || gtk_widget_is_ancestor(widget, native.widget)) return hwnd;
  }
  return nullptr;
}

void Frame::Focus(HWND hwnd) {
  const HWND holder = NativeHolding(gtk_window_get_focus(GTK_WINDOW(window_.get())));
  if (holder == hwnd) return;
  if (const auto native = natives_.find(hwnd); native != natives_.end()) {
    GtkWidget* widget = native->second.widget;
    if (gtk_widget_get_can_focus(widget)) {
      gtk_widget_grab_focus(widget);
    } else {
      gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
    }
  } else if (holder) {
    gtk_widget_grab_focus(area_);
  }
}

void Frame::CheckScale() {
  const int scale = Scale();
  if (scale == scale_) return;
  const int old = scale_;
  scale_ = scale;
  // Logical positions of the old scale mean nothing at the new one.
  known_position_.reset();
  ReadMonitors();
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  win32model::ChangeDpi(hwnd_, static_cast<UINT>(96 * scale), Rescaled(rect, old, scale));
  // The decoration keeps its logical size: in physical pixels it scales with the window.
  if (shown_ && !full_screen_ && !ShownFullScreen()) UpdateDecoration();
  gtk_widget_queue_allocate(overlay_);
}

void Frame::SetHeaderVisible(bool visible) {
  if (gtk_widget_get_visible(header_) != visible) gtk_widget_set_visible(header_, visible);
  // Without a caption there is no frame either: no resize border around the window.
  GtkWindow* window = GTK_WINDOW(window_.get());
  if (gtk_window_get_decorated(window) != visible) gtk_window_set_decorated(window, visible);
}

bool Frame::Layout::operator==(const Layout& other) const {
  return content.x == other.content.x && content.y == other.content.y && content.width == other.content.width &&
         content.height == other.content.height && title_top == other.title_top && width == other.width &&
         height == other.height;
}

bool Frame::Decorated() const {
  if (!gtk_window_get_decorated(GTK_WINDOW(window_.get())) || !gtk_widget_get_visible(header_)) return false;
  // GTK drops its shadows and borders in these states: they tell nothing of the normal frame. A window
  // being realized has no state yet.
  constexpr GdkWindowState kUndecorated =
      static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);
  GdkWindow* window = gtk_widget_get_window(window_.get());
  return !window || (gdk_window_get_state(window) & kUndecorated) == 0;
}

std::optional<Frame::Decoration> Frame::MeasureDecoration() const {
  GdkWindow* window = gtk_widget_get_window(window_.get());
  if (!window || !layout_) return std::nullopt;
  const Layout& layout = *layout_;
  const LONG scale = Scale();
  const GdkRectangle& content = layout.content;
  // Device pixels.
  win32model::FrameInsets manager{};
  win32model::FrameInsets invisible{};
  if (placed_by_program_) {
    // The window manager's frame is only known once it manages the window; until then the frame it gave
    // others is the best guess.
    manager = presenter_.window_manager_frame();
    if (const std::optional<win32model::FrameInsets> extents = ExtentsOf(window, "_NET_FRAME_EXTENTS")) {
      manager = *extents;
      presenter_.set_window_manager_frame(manager);
    }
    invisible = ExtentsOf(window, "_GTK_FRAME_EXTENTS").value_or(win32model::FrameInsets{});
  } else {
    // Without X there is no property to read: GTK draws the whole frame, and its invisible margins (the
    // shadows a compositor leaves out of the window's geometry) are what lies around the header bar and
    // the content.
    invisible = win32model::FrameInsets{content.x * scale, layout.title_top * scale,
                                        (layout.width - content.x - content.width) * scale,
                                        (layout.height - content.y - content.height) * scale};
  }
  Decoration decoration;
  decoration.insets = win32model::FrameInsets{
      content.x * scale + manager.left - invisible.left, content.y * scale + manager.top - invisible.top,
      (layout.width - content.x - content.width) * scale + manager.right - invisible.right,
      (layout.height - content.y - content.height) * scale + manager.bottom - invisible.bottom};
  // A window manager puts its frame's corner where GTK asks, less GTK's margins (the content's left and
  // the header bar's top); the visible edge is the invisible margins further in.
  decoration.gtk_offset = POINT{content.x - invisible.left / scale, layout.title_top - invisible.top / scale};
  decoration.window_offset = POINT{invisible.left - manager.left, invisible.top - manager.top};
  return decoration;
}

void Frame::UpdateDecoration() {
  const std::optional<Decoration> measured = MeasureDecoration();
  if (!measured) return;
  decoration_ = measured;
  win32model::SetFrameInsets(hwnd_, measured->insets);
}

void Frame::OnContentAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  // Read while GTK lays the window out: the header bar and the window are allocated before the content,
  // and a layout for another state (full screen, no caption) must not count as the decoration.
  if (!self->Decorated()) return;
  GtkAllocation whole;
  GtkAllocation title;
  gtk_widget_get_allocation(self->window_.get(), &whole);
  gtk_widget_get_allocation(self->header_, &title);
  const Layout layout{*allocation, title.y, whole.width, whole.height};
  if (self->layout_ == layout) return;
  self->layout_ = layout;
  // The model hears of it outside GTK's layout.
  if (!self->decoration_source_) self->decoration_source_ = g_idle_add(UpdateDecorationLater, self);
}

gboolean Frame::UpdateDecorationLater(gpointer data) {
  auto* self = static_cast<Frame*>(data);
  self->decoration_source_ = 0;
  if (self->shown_ && !self->full_screen_) self->UpdateDecoration();
  return G_SOURCE_REMOVE;
}

POINT Frame::GtkOffset() const {
  // Without its decoration, GTK's position is the window's corner.
  if (!decoration_ || !gtk_window_get_decorated(GTK_WINDOW(window_.get()))) return POINT{0, 0};
  return decoration_->gtk_offset;
}

POINT Frame::GtkPosition(const RECT& rect) const {
  const int scale = Scale();
  const POINT offset = GtkOffset();
  return POINT{rect.left / scale + offset.x, rect.top / scale + offset.y};
}

POINT Frame::ModelPositionOfWindow(int x, int y) const {
  const int scale = Scale();
  const bool decorated = decoration_ && gtk_window_get_decorated(GTK_WINDOW(window_.get()));
  const POINT offset = decorated ? decoration_->window_offset : POINT{0, 0};
  return POINT{x * scale + offset.x, y * scale + offset.y};
}

POINT Frame::ModelPosition(int x, int y) const {
  const int scale = Scale();
  const POINT offset = GtkOffset();
  return POINT{(x - offset.x) * scale, (y - offset.y) * scale};
}

bool Frame::ShownFullScreen() const {
  GdkWindow* window = gtk_widget_get_window(window_.get());
  return window && ((gdk_window_get_state(window) & GDK_WINDOW_STATE_FULLSCREEN) || ManagerShowsFullScreen(window));
}

void Frame::SyncGeometry(const win32model::WindowState& state) {
  // Where the compositor places the window, the model keeps the position it was given: only the size
  // reaches the window.
  if (placed_by_program_) SyncPosition(state);
  SyncSize();
}

void Frame::SyncPosition(const win32model::WindowState& state) {
  const POINT wanted_position = GtkPosition(state.rect);
  // Compared with the position last asked or reported, not the server's live one: a user's move that the
  // server has made but not yet reported must not be undone here.
  if (!shown_ || !known_position_ || wanted_position.x != known_position_->x ||
      wanted_position.y != known_position_->y) {
    if (shown_) {
      POINT from{};
      gtk_window_get_position(GTK_WINDOW(window_.get()), &from.x, &from.y);
      if (from.x != wanted_position.x || from.y != wanted_position.y) moving_from_ = from;
    }
    gtk_window_move(GTK_WINDOW(window_.get()), wanted_position.x, wanted_position.y);
    known_position_ = wanted_position;
  }
}

void Frame::SyncSize() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int scale = Scale();
  const SIZE wanted{Width(client) / scale, Height(client) / scale};
  // A size asked of GTK and not yet allocated is what GTK will give, whatever it shows now.
  const SIZE coming =
      requested_size_.value_or(SIZE{gtk_widget_get_allocated_width(area_), gtk_widget_get_allocated_height(area_)});
  if (shown_ && coming.cx == wanted.cx && coming.cy == wanted.cy) return;
  // GTK sizes a window without its header bar: the size is the drawing area's, the model's client area.
  requested_size_ = wanted;
  gtk_window_resize(GTK_WINDOW(window_.get()), std::max<int>(wanted.cx, 1), std::max<int>(wanted.cy, 1));
}

void Frame::SyncShowState(const win32model::WindowState& state) {
  if (state.show_state == gtk_state_) return;
  gtk_state_ = state.show_state;
  switch (state.show_state) {
    case SW_SHOWMINIMIZED:
      gtk_window_iconify(GTK_WINDOW(window_.get()));
      break;
    case SW_SHOWMAXIMIZED:
      gtk_window_deiconify(GTK_WINDOW(window_.get()));
      gtk_window_maximize(GTK_WINDOW(window_.get()));
      break;
    default:
      gtk_window_deiconify(GTK_WINDOW(window_.get()));
      gtk_window_unmaximize(GTK_WINDOW(window_.get()));
      break;
  }
}

void Frame::SyncLook() {
  const HeaderLook look = LookOf(hwnd_);
  dark_ = look.dark;
  // Scoped to this window by its name, so that each window keeps its own colours.
  const std::string css = HeaderCss(look, "window#" + std::string(gtk_widget_get_name(window_.get())));
  if (css == css_text_) return;
  css_text_ = css;
  gtk_css_provider_load_from_data(css_.get(), css.c_str(), -1, nullptr);
}

void Frame::SyncMinimumSize() {
  MINMAXINFO info{};
  info.ptMinTrackSize = POINT{136, 39};
  SendMessageW(hwnd_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const SIZE extra = FrameExtra();
  const int scale = Scale();
  gtk_widget_set_size_request(area_, std::max<int>(info.ptMinTrackSize.x - extra.cx, 1) / scale,
                              std::max<int>(info.ptMinTrackSize.y - extra.cy, 1) / scale);
}

void Frame::Redraw(HWND hwnd) {
  if (!shown_) return;
  const int scale = Scale();
  ForEachVisible([&](HWND child, const RECT&, const RECT& clip) {
    if (child != hwnd) return;
    const int left = clip.left / scale;
    const int top = clip.top / scale;
    gtk_widget_queue_draw_area(area_, left, top, (clip.right + scale - 1) / scale - left,
                               (clip.bottom + scale - 1) / scale - top);
  });
}

void Frame::ShowCursor() {
  GdkWindow* window = gtk_widget_get_window(area_);
  if (!window) return;
  // The hand of the X core cursors is there whatever the cursor theme; none is the desktop's arrow.
  const bool hand = win32model::CursorName(win32model::CurrentCursor()) == IDC_HAND;
  const platform::Ref<GdkCursor> cursor(hand ? gdk_cursor_new_for_display(gdk_window_get_display(window), GDK_HAND2)
                                             : nullptr);
  gdk_window_set_cursor(window, cursor.get());
}

void Frame::Raise(std::string_view activation_token) {
  if (!shown_) return;
#ifdef GDK_WINDOWING_WAYLAND
  // GTK 3 activates through xdg-activation with the display's startup id, which its next focus
  // request uses up; X keeps its own way (the user time of the request).
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  if (!activation_token.empty() && GDK_IS_WAYLAND_DISPLAY(display)) {
    gdk_wayland_display_set_startup_notification_id(display, std::string(activation_token).c_str());
  }
#endif
  gtk_window_present(GTK_WINDOW(window_.get()));
}

void Frame::Draw(cairo_t* cr) {
  if (dark_) {
    cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
  } else {
    cairo_set_source_rgb(cr, 1, 1, 1);
  }
  cairo_paint(cr);
  const double scale = Scale();
  ForEachVisible([&](HWND child, const RECT& rect, const RECT& clip) {
    const std::shared_ptr<const win32model::Pixels> pixels = win32model::WindowPixels(child);
    if (!pixels || !pixels->data || pixels->width <= 0 || pixels->height <= 0) return;
    // Cairo only reads the pixels; the model's copy stays untouched.
    const platform::Surface surface(cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(pixels->data), CAIRO_FORMAT_ARGB32, pixels->width, pixels->height, pixels->stride));
    cairo_save(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_rectangle(cr, clip.left, clip.top, Width(clip), Height(clip));
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface.get(), rect.left, rect.top);
    cairo_paint(cr);
    cairo_restore(cr);
  });
}

gboolean Frame::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The program decides: WM_CLOSE, which saves the placement and destroys the window, or not.
  win32model::UserClose(static_cast<Frame*>(self)->hwnd_);
  return TRUE;
}

gboolean Frame::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  const std::optional<win32model::WindowState> state = win32model::StateOf(self->hwnd_);
  if (!self->shown_ || !state || state->show_state != SW_SHOWNORMAL || self->full_screen_ || self->ShownFullScreen()) {
    return FALSE;
  }
  self->UpdateDecoration();
  // A compositor that places the window tells no one where: what GTK would report is no place at all.
  if (!self->placed_by_program_) return FALSE;
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(self->window_.get()), &x, &y);
  const POINT corner = self->ModelPosition(x, y);
  // The event tells where the window was when the server sent it, GTK's position where it is now. While
  // a window manager frames the window or takes it to full screen they differ, and neither is the user's
  // place: a later event comes once the window is where it stays.
  const POINT sent = self->ModelPositionOfWindow(event->x, event->y);
  if (sent.x != corner.x || sent.y != corner.y) return FALSE;
  // A window manager answers a move when it gets to it: reports until then still show the old place
  // (leaving full screen, the monitor's corner), and taking them would undo the move.
  if (self->moving_from_) {
    if (x == self->moving_from_->x && y == self->moving_from_->y) return FALSE;
    self->moving_from_.reset();
  }
  // Over a whole monitor the window is full screen, even before anyone says so: not the user's place.
  const int scale = self->Scale();
  const RECT window{event->x * scale, event->y * scale, (event->x + event->width) * scale,
                    (event->y + event->height) * scale};
  if (WantsFullScreen(0, window, win32model::Monitors())) return FALSE;
  self->known_position_ = POINT{x, y};
  // The model may have moved meanwhile (the decoration's insets changed): look again.
  const std::optional<win32model::WindowState> now = win32model::StateOf(self->hwnd_);
  if (now && (corner.x != now->rect.left || corner.y != now->rect.top)) {
    win32model::UserMove(self->hwnd_, corner.x, corner.y);
  }
  return FALSE;
}

gboolean Frame::OnProperty(GtkWidget*, GdkEventProperty* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  const platform::GText name(gdk_atom_name(event->atom));
  const bool frame =
      g_strcmp0(name.get(), "_NET_FRAME_EXTENTS") == 0 || g_strcmp0(name.get(), "_GTK_FRAME_EXTENTS") == 0;
  if (frame && self->shown_ && !self->full_screen_ && !self->ShownFullScreen()) self->UpdateDecoration();
  return FALSE;
}

void Frame::OnAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  if (self->requested_size_) {
    // Sizes on the way to the one the model asked for are not the user's.
    if (allocation->width == self->requested_size_->cx && allocation->height == self->requested_size_->cy) {
      self->requested_size_.reset();
    }
    return;
  }
  const std::optional<win32model::WindowState> state = win32model::StateOf(self->hwnd_);
  if (!self->shown_ || !state || state->show_state != SW_SHOWNORMAL || self->full_screen_ || self->ShownFullScreen()) {
    return;
  }
  const int scale = self->Scale();
  RECT client{};
  GetClientRect(self->hwnd_, &client);
  if (allocation->width * scale == Width(client) && allocation->height * scale == Height(client)) return;
  const SIZE extra = self->FrameExtra();
  win32model::UserResize(self->hwnd_, allocation->width * scale + extra.cx, allocation->height * scale + extra.cy);
}

gboolean Frame::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  if (self->full_screen_ || (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    // Out of full screen with its decoration back: now the model's rectangle can be given back.
    self->known_position_.reset();
    self->Sync();
  }
  // Focus and tiling changes come this way too; they never restore a maximized window.
  if (!(event->changed_mask & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED))) return FALSE;
  const int state = ShowStateOf(event->new_window_state);
  if (state == self->gtk_state_) return FALSE;
  self->gtk_state_ = state;
  const std::optional<win32model::WindowState> model = win32model::StateOf(self->hwnd_);
  if (!model || model->show_state == state) return FALSE;
  switch (state) {
    case SW_SHOWMINIMIZED:
      win32model::UserMinimize(self->hwnd_);
      break;
    case SW_SHOWMAXIMIZED:
      win32model::UserMaximize(self->hwnd_);
      break;
    default:
      win32model::UserRestore(self->hwnd_);
      break;
  }
  return FALSE;
}

gboolean Frame::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  if (GetForegroundWindow() != self->hwnd_) win32model::UserActivate(self->hwnd_);
  return FALSE;
}

gboolean Frame::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* frame = static_cast<Frame*>(self);
  frame->Draw(cr);
  frame->drawn_ = frame->shown_;
  return TRUE;
}

gboolean Frame::OnChildPosition(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  for (const auto& [hwnd, native] : self->natives_) {
    if (native.widget != widget) continue;
    // GTK wants a widget asked for its size before it is given one.
    gtk_widget_get_preferred_size(widget, nullptr, nullptr);
    const int scale = self->Scale();
    allocation->x = native.rect.left / scale;
    allocation->y = native.rect.top / scale;
    allocation->width = std::max<int>(native.rect.right / scale - allocation->x, 1);
    allocation->height = std::max<int>(native.rect.bottom / scale - allocation->y, 1);
    return TRUE;
  }
  return FALSE;
}

void Frame::OnSetFocus(GtkWindow*, GtkWidget* focus, gpointer data) {
  // GetFocus names the window whose widget has the keys.
  const HWND holder = static_cast<Frame*>(data)->NativeHolding(focus);
  if (holder && GetFocus() != holder) SetFocus(holder);
}

void Frame::OnScaleFactor(GObject*, GParamSpec*, gpointer self) { static_cast<Frame*>(self)->CheckScale(); }

}  // namespace win32gtk

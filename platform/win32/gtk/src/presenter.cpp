#include "presenter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"
#include "platform/owners.h"
#include "protocol/product.h"
#include "software_gl.h"
#include "win32/module.h"
#include "win32/utf8.h"
#include "win32/win32.h"

namespace win32gtk {
namespace {

HWND RootOf(HWND hwnd) {
  for (HWND parent = GetParent(hwnd); parent; parent = GetParent(hwnd)) hwnd = parent;
  return hwnd;
}

// The program's icon, rendered at build time into a hicolor tree beside the executable. An installed
// program finds it in the icon theme instead, by name.
void SetDefaultIcon() {
  constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
  constexpr char kName[] = "quenlore-tesse";
  const std::string folder = win32::WideToUtf8(win32::ExecutableFolder());
  std::vector<platform::Ref<GdkPixbuf>> icons;
  for (int size : kSizes) {
    if (folder.empty()) break;
    const std::string side = std::to_string(size) + "x" + std::to_string(size);
    const platform::GText file(g_build_filename(folder.c_str(), "icons", "hicolor", side.c_str(), "apps",
                                                (std::string(kName) + ".png").c_str(), nullptr));
    if (platform::Ref<GdkPixbuf> icon(gdk_pixbuf_new_from_file(file.get(), nullptr)); icon)
      icons.push_back(std::move(icon));
  }
  if (icons.empty()) {
    gtk_window_set_default_icon_name(kName);
    return;
  }
  // GTK takes its own references to the icons; the list only lends them.
  GList* list = nullptr;
  for (const platform::Ref<GdkPixbuf>& icon : icons) list = g_list_append(list, icon.get());
  gtk_window_set_default_icon_list(list);
  g_list_free(list);
}

constexpr const char* kFontSettings[] = {"notify::gtk-font-name", "notify::gtk-xft-dpi", "notify::gtk-xft-antialias",
                                         "notify::gtk-xft-hinting", "notify::gtk-xft-rgba"};

RECT Scaled(const GdkRectangle& r, int scale) {
  return RECT{r.x * scale, r.y * scale, (r.x + r.width) * scale, (r.y + r.height) * scale};
}

}  // namespace

void ReadInterfaceFont() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
  const platform::GText owned_name(name);
  PangoFontDescription* font = pango_font_description_from_string(name ? name : "");
  const char* family = pango_font_description_get_family(font);
  // The family may be a list ("Cantarell, Sans"): the first is the one asked for.
  std::string first = family ? family : "";
  first = first.substr(0, first.find(','));
  const double size = static_cast<double>(pango_font_description_get_size(font)) / PANGO_SCALE;
  const double pixels = pango_font_description_get_size_is_absolute(font) ? size : size * 96.0 / 72.0;
  pango_font_description_free(font);
  win32model::SetInterfaceFont(win32::Utf8ToWide(first), static_cast<int>(std::lround(pixels)));
}

// GTK's switch for animations is the desktop's wish for motion (GNOME's "Reduce animation").
void ReadAnimations() {
  gboolean enabled = TRUE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &enabled, nullptr);
  win32model::SetClientAreaAnimation(enabled != FALSE);
}

void ReadMonitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  std::vector<win32model::Monitor> monitors;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle bounds;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &bounds);
    gdk_monitor_get_workarea(monitor, &work);
    win32model::Monitor entry{Scaled(bounds, scale), Scaled(work, scale), static_cast<UINT>(96 * scale)};
    // The model takes the first monitor as the primary one.
    if (monitor == primary) {
      monitors.insert(monitors.begin(), entry);
    } else {
      monitors.push_back(entry);
    }
  }
  if (!monitors.empty()) win32model::SetMonitors(std::move(monitors));
}

Presenter::Presenter(bool gl_kept_out) : tell_gl_kept_out_(gl_kept_out) {
  ReadMonitors();
  ReadInterfaceFont();
  ReadAnimations();
  GdkDisplay* display = gdk_display_get_default();
  g_signal_connect(display, "monitor-added", G_CALLBACK(OnMonitorAdded), this);
  g_signal_connect(display, "monitor-removed", G_CALLBACK(OnMonitorRemoved), this);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) WatchMonitor(gdk_display_get_monitor(display, i));
  GtkSettings* settings = gtk_settings_get_default();
  for (const char* signal : kFontSettings) g_signal_connect(settings, signal, G_CALLBACK(OnFontSetting), this);
  g_signal_connect(settings, "notify::gtk-enable-animations", G_CALLBACK(OnAnimationSetting), this);
  win32model::SetObserver(this);
  win32model::SetWaiter(this);
  win32model::SetKeyboardLayout([this](const MSG& message) { return CharacterOf(message); });
  for (HWND hwnd : win32model::TopLevelWindows()) WindowChanged(hwnd);
}

Presenter::~Presenter() {
  win32model::SetKeyboardLayout(nullptr);
  win32model::SetWaiter(nullptr);
  win32model::SetObserver(nullptr);
  frames_.clear();
  if (font_idle_) g_source_remove(font_idle_);
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  GdkDisplay* display = gdk_display_get_default();
  g_signal_handlers_disconnect_by_data(display, this);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    g_signal_handlers_disconnect_by_data(gdk_display_get_monitor(display, i), this);
  }
}

void Presenter::WatchMonitor(GdkMonitor* monitor) {
  g_signal_connect(monitor, "notify::scale-factor", G_CALLBACK(OnMonitorChanged), this);
  g_signal_connect(monitor, "notify::workarea", G_CALLBACK(OnMonitorChanged), this);
}

void Presenter::ForEachFrame(const std::function<void(Frame&)>& visit) {
  // What a frame does may reach the program, which may open or close windows meanwhile.
  std::vector<HWND> roots;
  for (const auto& [root, frame] : frames_) roots.push_back(root);
  for (HWND root : roots) {
    if (const auto found = frames_.find(root); found != frames_.end()) visit(*found->second);
  }
}

void Presenter::MonitorsChanged() {
  ReadMonitors();
  ForEachFrame([](Frame& frame) { frame.CheckScale(); });
}

void Presenter::OnMonitorAdded(GdkDisplay*, GdkMonitor* monitor, gpointer data) {
  auto* self = static_cast<Presenter*>(data);
  self->WatchMonitor(monitor);
  self->MonitorsChanged();
}

void Presenter::OnMonitorRemoved(GdkDisplay*, GdkMonitor* monitor, gpointer data) {
  auto* self = static_cast<Presenter*>(data);
  g_signal_handlers_disconnect_by_data(monitor, self);
  self->MonitorsChanged();
}

void Presenter::OnMonitorChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<Presenter*>(self)->MonitorsChanged();
}

void Presenter::OnAnimationSetting(GObject*, GParamSpec*, gpointer) { ReadAnimations(); }

void Presenter::OnFontSetting(GObject*, GParamSpec*, gpointer data) {
  // Several settings change together when the desktop changes its fonts: one WM_FONTCHANGE for all.
  auto* self = static_cast<Presenter*>(data);
  if (!self->font_idle_) self->font_idle_ = g_idle_add(FlushFonts, self);
}

gboolean Presenter::FlushFonts(gpointer data) {
  static_cast<Presenter*>(data)->font_idle_ = 0;
  ReadInterfaceFont();
  win32model::ChangeFonts();
  return G_SOURCE_REMOVE;
}

void Presenter::WindowCreated(HWND) {
  // Said with the first window: a second start, which hands its address over and ends, stays silent.
  if (!tell_gl_kept_out_) return;
  tell_gl_kept_out_ = false;
  std::fputs("presenter: no GPU: no GL driver loaded in the program's process\n", stderr);
}

void Presenter::WindowDestroyed(HWND hwnd) {
  if (frames_.erase(hwnd) > 0) return;
  // A child, already gone from the model: its frame is not known any more.
  ReleaseNatives(nullptr);
  ForEachFrame([](Frame& frame) { frame.SyncAccessibility(); });
}

void Presenter::ReleaseNatives(const Frame* except) {
  ForEachFrame([except](Frame& frame) {
    if (&frame != except && frame.HoldsNatives()) frame.SyncNatives();
  });
}

Frame* Presenter::FrameOf(HWND hwnd) {
  const HWND root = RootOf(hwnd);
  if (auto found = frames_.find(root); found != frames_.end()) return found->second.get();
  // A window becomes real only once it is shown: hidden helper windows never do.
  const std::optional<win32model::WindowState> state = win32model::StateOf(root);
  if (!state || !state->visible) return nullptr;
  return frames_.emplace(root, std::make_unique<Frame>(root, *this)).first->second.get();
}

void Presenter::WindowChanged(HWND hwnd) {
  Frame* frame = FrameOf(hwnd);
  ReleaseNatives(frame);
  if (frame) frame->Sync();
}

void Presenter::Raised(HWND hwnd, std::string_view activation_token) {
  if (Frame* frame = FrameOf(hwnd)) frame->Raise(activation_token);
}

void Presenter::PixelsChanged(HWND hwnd) {
  if (Frame* frame = FrameOf(hwnd)) frame->Redraw(hwnd);
}

void Presenter::FocusChanged(HWND hwnd) {
  if (Frame* frame = FrameOf(hwnd)) frame->Focus(hwnd);
}

// The shape is the whole desktop's; it shows where the pointer is, over one of the frames.
void Presenter::CursorChanged() {
  ForEachFrame([](Frame& frame) { frame.ShowCursor(); });
}

void Presenter::Wait(std::optional<win32model::Micros> deadline) {
  guint timeout = 0;
  if (deadline) {
    const win32model::Micros left = *deadline - win32model::Now();
    if (left <= 0) return;
    const auto wake = [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; };
    timeout = g_timeout_add(static_cast<guint>((left + 999) / 1000), wake, nullptr);
  }
  g_main_context_iteration(nullptr, TRUE);
  if (timeout) g_source_remove(timeout);
}

void Presenter::Wake() { g_main_context_wakeup(nullptr); }

void Presenter::Update(HWND hwnd) {
  // A window manager that never maps the window must not hold the program.
  constexpr gint64 kLimitUs = 1000000;
  const gint64 limit = g_get_monotonic_time() + kLimitUs;
  const auto wake = [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; };
  const guint tick = g_timeout_add(10, wake, nullptr);
  for (Frame* frame = FrameOf(hwnd); frame != nullptr && frame->DrawPending() && g_get_monotonic_time() < limit;
       frame = FrameOf(hwnd)) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
}

void Presenter::ExpectKey(WPARAM key, wchar_t character) {
  // Keys whose messages never reach TranslateMessage must not pile up.
  constexpr std::size_t kMaxExpected = 64;
  if (expected_keys_.size() == kMaxExpected) expected_keys_.pop_front();
  expected_keys_.emplace_back(key, character);
}

wchar_t Presenter::CharacterOf(const MSG& message) {
  const auto found = std::find_if(expected_keys_.begin(), expected_keys_.end(),
                                  [&](const auto& expected) { return expected.first == message.wParam; });
  if (found == expected_keys_.end()) return 0;
  const wchar_t character = found->second;
  expected_keys_.erase(expected_keys_.begin(), found + 1);
  return character;
}

void PresenterDeleter::operator()(Presenter* presenter) const { delete presenter; }

PresenterPtr StartPresenter() {
  // Read before GTK starts, which takes DESKTOP_STARTUP_ID for itself; GTK 3 does not know
  // XDG_ACTIVATION_TOKEN at all.
  std::string token;
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = g_getenv(name);
    if (token.empty() && value != nullptr) token = value;
  }
  // The desktop matches windows to the desktop entry by this name, whatever path started the program:
  // Wayland takes it as the app id, X11 as both halves of the window's class.
  g_set_prgname(protocol::kApplicationId);
  bool gl_kept_out = false;
  {
    const software_gl::KeptOut no_software_gl;
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    gl_kept_out = no_software_gl.active();
  }
  gdk_set_program_class(protocol::kApplicationId);
  // A token is good for one activation: the processes this one starts (a browser for a link) must not
  // reuse it.
  g_unsetenv("XDG_ACTIVATION_TOKEN");
  g_unsetenv("DESKTOP_STARTUP_ID");
  if (!token.empty()) win32model::SetActivationToken(std::move(token));
  SetDefaultIcon();
  return PresenterPtr(new Presenter(gl_kept_out));
}

}  // namespace win32gtk

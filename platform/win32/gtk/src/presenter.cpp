#include "presenter.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "frame.h"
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
  gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
  gchar* folder = executable ? g_path_get_dirname(executable) : nullptr;
  gchar* png = g_strconcat(kName, ".png", nullptr);
  GList* icons = nullptr;
  for (int size : kSizes) {
    if (!folder) break;
    gchar* side = g_strdup_printf("%dx%d", size, size);
    gchar* file = g_build_filename(folder, "icons", "hicolor", side, "apps", png, nullptr);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(file, nullptr)) icons = g_list_append(icons, icon);
    g_free(file);
    g_free(side);
  }
  if (icons) {
    gtk_window_set_default_icon_list(icons);
  } else {
    gtk_window_set_default_icon_name(kName);
  }
  g_list_free_full(icons, g_object_unref);
  g_free(png);
  g_free(folder);
  g_free(executable);
}

RECT Scaled(const GdkRectangle& r, int scale) {
  return RECT{r.x * scale, r.y * scale, (r.x + r.width) * scale, (r.y + r.height) * scale};
}

}  // namespace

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

Presenter::Presenter() {
  ReadMonitors();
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
}

void Presenter::WindowCreated(HWND) {}

void Presenter::WindowDestroyed(HWND hwnd) {
  if (frames_.erase(hwnd) > 0) return;
  if (Frame* frame = FrameOf(hwnd)) frame->Sync();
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
  if (Frame* frame = FrameOf(hwnd)) frame->Sync();
}

void Presenter::Raised(HWND hwnd) {
  if (Frame* frame = FrameOf(hwnd)) frame->Raise();
}

void Presenter::PixelsChanged(HWND hwnd) {
  if (Frame* frame = FrameOf(hwnd)) frame->Redraw(hwnd);
}

void Presenter::Wait(std::optional<win32model::Micros> deadline) {
  guint timeout = 0;
  if (deadline) {
    const win32model::Micros left = *deadline - win32model::Now();
    if (left <= 0) return;
    timeout = g_timeout_add(static_cast<guint>((left + 999) / 1000), [](gpointer) { return G_SOURCE_CONTINUE; }, nullptr);
  }
  g_main_context_iteration(nullptr, TRUE);
  if (timeout) g_source_remove(timeout);
}

void Presenter::Wake() { g_main_context_wakeup(nullptr); }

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
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  SetDefaultIcon();
  return PresenterPtr(new Presenter());
}

}  // namespace win32gtk

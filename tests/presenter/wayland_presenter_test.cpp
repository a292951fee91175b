// The presenter on GDK's Wayland backend, under a private headless weston: the compositor places the
// window, so the model keeps the position it was given and never takes one from GTK, while sizes and the
// maximized state go both ways.
#include <dlfcn.h>
#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "glib_pump.h"
#include "gtk_windows.h"
#include "support/child_process.h"
#include "support/weston.h"
#include "win32/gtk_presenter.h"
#include "win32/model.h"
#include "win32/win32.h"

// What the presenter hands GTK to activate a window with, seen on its way: this program's definition
// comes before GDK's for the presenter's library, and passes the call on.
std::vector<std::string> g_activation_tokens;

extern "C" void gdk_wayland_display_set_startup_notification_id(GdkDisplay* display, const char* startup_id) {
  g_activation_tokens.emplace_back(startup_id != nullptr ? startup_id : "");
  using Gdk = void (*)(GdkDisplay*, const char*);
  static const auto gdk = reinterpret_cast<Gdk>(dlsym(RTLD_NEXT, "gdk_wayland_display_set_startup_notification_id"));
  if (gdk != nullptr) gdk(display, startup_id);
}

namespace {

constexpr wchar_t kClass[] = L"PRESENTER_WAYLAND_TEST";
constexpr std::chrono::milliseconds kLimit{20000};

std::optional<WINDOWPLACEMENT> g_placement_at_close;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_CLOSE) return DefWindowProcW(hwnd, message, wparam, lparam);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd, &placement);
  g_placement_at_close = placement;
  DestroyWindow(hwnd);
  return 0;
}

// One compositor for the process: GTK opens its display once.
test_support::Weston* Compositor() {
  static const std::unique_ptr<test_support::Weston> weston = [] {
    if (!test_support::Weston::Installed()) return std::unique_ptr<test_support::Weston>();
    auto started = std::make_unique<test_support::Weston>(1280, 800, kLimit);
    if (!started->running()) return std::unique_ptr<test_support::Weston>();
    started->UseAlone();
    return started;
  }();
  return weston.get();
}

class WaylandPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Compositor()) GTEST_SKIP() << "weston is not installed or did not start";
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    win32model::Reset();
    presenter_ = win32gtk::StartPresenter();
    ASSERT_TRUE(presenter_) << "no Wayland display";
    ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    g_placement_at_close.reset();
  }

  void TearDown() override {
    for (HWND hwnd : win32model::TopLevelWindows()) DestroyWindow(hwnd);
    presenter_.reset();
    Pump([] { return false; }, std::chrono::milliseconds(0));
    win32model::Reset();
  }

  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
    return presenter_test::Pump(done, limit);
  }

  static GtkWindow* GtkWindowOf(HWND hwnd) { return presenter_test::GtkWindowOf(hwnd); }

  static GtkWidget* ClientArea(HWND hwnd) { return presenter_test::ClientArea(hwnd); }

  // Shown and drawn at the model's client size.
  static bool ShownAtClientSize(HWND hwnd) {
    GtkWindow* window = GtkWindowOf(hwnd);
    if (!window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    GtkWidget* area = ClientArea(hwnd);
    return gtk_widget_get_allocated_width(area) == client.right &&
           gtk_widget_get_allocated_height(area) == client.bottom;
  }

  static RECT WindowRect(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
  }

  win32gtk::PresenterPtr presenter_;
};

TEST_F(WaylandPresenterTest, TheModelKeepsItsPositionWhileSizesGoBothWaysAndTheFrameIsTheHeaderBarAlone) {
  HWND hwnd =
      CreateWindowExW(0, kClass, L"Essai", WS_OVERLAPPEDWINDOW, 140, 110, 700, 500, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(Pump([&] { return ShownAtClientSize(hwnd); }));
  // The compositor's configure events have come and gone: still the model's place and size.
  Pump([] { return false; }, std::chrono::milliseconds(300));
  RECT rect = WindowRect(hwnd);
  EXPECT_EQ(rect.left, 140);
  EXPECT_EQ(rect.top, 110);
  EXPECT_EQ(rect.right - rect.left, 700);
  EXPECT_EQ(rect.bottom - rect.top, 500);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 700) << "GTK's shadows are no part of the window";
  EXPECT_LT(client.bottom, 500) << "the header bar is";

  // A size that comes from GTK (a user's resize) reaches the model; the position stays.
  gtk_window_resize(GtkWindowOf(hwnd), 800, 520);
  ASSERT_TRUE(Pump([&] { return WindowRect(hwnd).right - WindowRect(hwnd).left == 800; }));
  EXPECT_TRUE(Pump([&] { return ShownAtClientSize(hwnd); }));
  rect = WindowRect(hwnd);
  EXPECT_EQ(rect.left, 140);
  EXPECT_EQ(rect.top, 110);

  // What a close saves is the model's place with the window's size.
  gtk_window_close(GtkWindowOf(hwnd));
  ASSERT_TRUE(Pump([&] { return g_placement_at_close.has_value(); }));
  EXPECT_EQ(g_placement_at_close->rcNormalPosition.left, 140);
  EXPECT_EQ(g_placement_at_close->rcNormalPosition.top, 110);
  EXPECT_EQ(g_placement_at_close->rcNormalPosition.right, 140 + 800);
}

TEST_F(WaylandPresenterTest, MaximizedBothWays) {
  HWND hwnd =
      CreateWindowExW(0, kClass, L"Essai", WS_OVERLAPPEDWINDOW, 100, 100, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  const auto gtk_maximized = [&] {
    GtkWindow* window = GtkWindowOf(hwnd);
    return window && gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_is_maximized(window);
  };
  ASSERT_TRUE(Pump(gtk_maximized)) << "the compositor maximizes the window";
  EXPECT_TRUE(IsZoomed(hwnd));

  // The compositor's answer to a request from GTK (a user's double click on the header bar) reaches the model.
  gtk_window_unmaximize(GtkWindowOf(hwnd));
  // Settled at the normal size first: weston drops a request that matches a state it has sent but not yet
  // seen applied.
  ASSERT_TRUE(Pump([&] { return !IsZoomed(hwnd) && ShownAtClientSize(hwnd); }));
  Pump([] { return false; }, std::chrono::milliseconds(100));
  gtk_window_maximize(GtkWindowOf(hwnd));
  EXPECT_TRUE(Pump([&] { return IsZoomed(hwnd); }));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(hwnd, &placement);
  EXPECT_EQ(placement.rcNormalPosition.left, 100) << "the normal place stays the model's";
  EXPECT_EQ(placement.rcNormalPosition.top, 100);
}

// A second start hands its activation token over the instance channel; the window is presented with it,
// which is what lets a compositor that wants a token bring it forward. (Weston has no xdg-activation, so
// the token is seen where GTK is given it.)
TEST_F(WaylandPresenterTest, ASecondStartsActivationTokenPresentsTheWindowWithIt) {
  HWND hwnd =
      CreateWindowExW(0, kClass, L"Essai", WS_OVERLAPPEDWINDOW, 100, 100, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(Pump([&] { return ShownAtClientSize(hwnd); }));
  g_activation_tokens.clear();

  for (const char* token : {"jeton-wayland-1", ""}) {
    test_support::ChildProcess second({QT_SERVICES_FIXTURE, "raise", "PRESENTER_WAYLAND_TEST", token});
    std::optional<int> exit_code;
    // The second start waits for this process's main thread, which the pump runs.
    Pump([&] { return (exit_code = second.Exit(std::chrono::milliseconds(1))).has_value(); });
    EXPECT_EQ(exit_code, 0) << token;
  }
  EXPECT_EQ(g_activation_tokens, std::vector<std::string>{"jeton-wayland-1"}) << "without a token GTK asks for its own";
}

TEST_F(WaylandPresenterTest, TheTokenThisProcessWasStartedWithIsTakenAndNotPassedOn) {
  presenter_.reset();
  setenv("XDG_ACTIVATION_TOKEN", "jeton-xdg", 1);
  setenv("DESKTOP_STARTUP_ID", "jeton-sn_TIME1", 1);
  presenter_ = win32gtk::StartPresenter();
  ASSERT_TRUE(presenter_);
  EXPECT_EQ(win32model::ActivationToken(), "jeton-xdg");
  EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr);

  presenter_.reset();
  win32model::Reset();
  setenv("DESKTOP_STARTUP_ID", "jeton-sn_TIME2", 1);
  presenter_ = win32gtk::StartPresenter();
  EXPECT_EQ(win32model::ActivationToken(), "jeton-sn_TIME2") << "the startup notification's id otherwise";
}

}  // namespace

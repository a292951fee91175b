// The presenter against a real X server: model windows become GTK windows and what happens to the GTK
// windows comes back to the model as messages.
#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win32/gtk_presenter.h"
#include "win32/model.h"
#include "win32/win32.h"
#include "xvfb_display.h"

namespace {

using ::testing::Contains;

constexpr wchar_t kClass[] = L"PRESENTER_TEST";
constexpr wchar_t kChildClass[] = L"PRESENTER_TEST_CHILD";

// What the test window's procedure saw.
struct Seen {
  std::vector<UINT> messages;
  std::vector<MSG> input;  // dispatched messages sent to the child
  std::optional<WINDOWPLACEMENT> placement_at_close;
  POINT min_track{0, 0};
};
Seen* g_seen = nullptr;

LRESULT CALLBACK TopProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen) g_seen->messages.push_back(message);
  switch (message) {
    case WM_GETMINMAXINFO:
      if (g_seen && g_seen->min_track.x > 0) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = g_seen->min_track;
      return 0;
    case WM_CLOSE: {
      WINDOWPLACEMENT placement{};
      placement.length = sizeof(placement);
      GetWindowPlacement(hwnd, &placement);
      if (g_seen) g_seen->placement_at_close = placement;
      DestroyWindow(hwnd);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT CALLBACK ChildProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen) g_seen->input.push_back(MSG{hwnd, message, wparam, lparam, 0, POINT{0, 0}});
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Register(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = procedure;
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

// Pixels of one colour (0xAARRGGBB), as the engine's view publishes them.
std::shared_ptr<const win32model::Pixels> Solid(int width, int height, std::uint32_t argb) {
  auto data = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height, argb);
  auto pixels = std::make_shared<win32model::Pixels>();
  pixels->width = width;
  pixels->height = height;
  pixels->stride = width * 4;
  pixels->data = reinterpret_cast<const std::uint8_t*>(data->data());
  pixels->keeper = data;
  return pixels;
}

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (presenter_test::XvfbDisplay().empty()) GTEST_SKIP() << "Xvfb is not available";
    win32model::Reset();
    presenter_ = win32gtk::StartPresenter();
    ASSERT_TRUE(presenter_) << "no display";
    g_seen = &seen_;
    Register(kClass, TopProcedure);
    Register(kChildClass, ChildProcedure);
  }

  void TearDown() override {
    g_seen = nullptr;
    for (HWND hwnd : win32model::TopLevelWindows()) DestroyWindow(hwnd);
    presenter_.reset();
    Pump([] { return false; }, std::chrono::milliseconds(0));
    win32model::Reset();
  }

  HWND Open(int x, int y, int width, int height, bool show = true) {
    HWND hwnd = CreateWindowExW(0, kClass, L"Essai", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    if (show) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
  }

  // Runs GLib's loop and the model's queue until `done`, at most `limit` of real time: the X server
  // answers when it does.
  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::yield();
    }
  }

  static GtkWindow* GtkWindowOf(HWND hwnd) {
    const std::string name = "quenlore-" + std::to_string(reinterpret_cast<std::uintptr_t>(hwnd));
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
      if (name == gtk_widget_get_name(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
    }
    g_list_free(all);
    return found;
  }

  static bool Mapped(HWND hwnd) {
    GtkWindow* window = GtkWindowOf(hwnd);
    return window && gtk_widget_get_mapped(GTK_WIDGET(window));
  }

  static GtkWidget* ClientArea(HWND hwnd) { return gtk_bin_get_child(GTK_BIN(GtkWindowOf(hwnd))); }

  static SIZE ClientSize(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return SIZE{client.right, client.bottom};
  }

  static bool AreaHasClientSize(HWND hwnd) {
    GtkWidget* area = ClientArea(hwnd);
    const SIZE size = ClientSize(hwnd);
    return gtk_widget_get_allocated_width(area) == size.cx && gtk_widget_get_allocated_height(area) == size.cy;
  }

  // The colour (0xRRGGBB) at x, y of the window as the X server shows it.
  static std::uint32_t PixelOf(GtkWidget* widget, int x, int y) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), x, y, 1, 1);
    if (!shot) return 0xFFFFFFFF;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    g_object_unref(shot);
    return colour;
  }

  Seen seen_;
  win32gtk::PresenterPtr presenter_;
};

TEST_F(PresenterTest, WindowIsMappedOnlyOnceShownAndAtItsGeometry) {
  HWND hwnd = Open(120, 90, 700, 500, false);
  Pump([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(GtkWindowOf(hwnd), nullptr);

  ShowWindow(hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }))
      << gtk_widget_get_allocated_width(ClientArea(hwnd)) << "x" << gtk_widget_get_allocated_height(ClientArea(hwnd))
      << " for " << ClientSize(hwnd).cx << "x" << ClientSize(hwnd).cy;
  int x = 0;
  int y = 0;
  gtk_window_get_position(GtkWindowOf(hwnd), &x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 90);
  GtkWidget* header = gtk_window_get_titlebar(GtkWindowOf(hwnd));
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(header)), "Essai");

  SetWindowTextW(hwnd, L"Chantier Nord — été");
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(header)), "Chantier Nord — été");

  ShowWindow(hwnd, SW_HIDE);
  EXPECT_TRUE(Pump([&] { return !Mapped(hwnd); }));
}

TEST_F(PresenterTest, ModelGeometryChangesMoveAndResizeTheRealWindow) {
  HWND hwnd = Open(100, 100, 600, 400);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  SetWindowPos(hwnd, nullptr, 200, 150, 900, 650, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(Pump([&] {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GtkWindowOf(hwnd), &x, &y);
    return x == 200 && y == 150 && AreaHasClientSize(hwnd);
  }));
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.right - rect.left, 900);
}

TEST_F(PresenterTest, UserResizeBecomesWmSizeAndStopsAtTheMinimumTrackingSize) {
  seen_.min_track = POINT{500, 400};
  HWND hwnd = Open(50, 50, 800, 600);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  seen_.messages.clear();

  gtk_window_resize(GtkWindowOf(hwnd), 700, 560);
  ASSERT_TRUE(Pump([&] { return gtk_widget_get_allocated_width(ClientArea(hwnd)) == 700; }));
  EXPECT_TRUE(Pump([&] { return AreaHasClientSize(hwnd); }));
  EXPECT_THAT(seen_.messages, Contains(static_cast<UINT>(WM_SIZE)));

  gtk_window_resize(GtkWindowOf(hwnd), 100, 100);
  Pump([&] { return false; }, std::chrono::milliseconds(300));
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_GE(rect.right - rect.left, 500);
  EXPECT_GE(rect.bottom - rect.top, 400);
  EXPECT_TRUE(AreaHasClientSize(hwnd));
}

TEST_F(PresenterTest, CloseRequestSendsWmCloseWhichSeesThePlacement) {
  HWND hwnd = Open(140, 110, 640, 480);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  gtk_window_close(GtkWindowOf(hwnd));
  ASSERT_TRUE(Pump([&] { return seen_.placement_at_close.has_value(); }));
  EXPECT_EQ(seen_.placement_at_close->rcNormalPosition.left, 140);
  EXPECT_EQ(seen_.placement_at_close->rcNormalPosition.top, 110);
  EXPECT_EQ(seen_.placement_at_close->rcNormalPosition.right, 140 + 640);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GtkWindowOf(hwnd), nullptr);
}

TEST_F(PresenterTest, HeaderBarTakesTheCaptionColourOfTheWindow) {
  HWND hwnd = Open(60, 60, 640, 480);
  const DWORD caption = 0x00305CB0;  // COLORREF: red B0, green 5C, blue 30
  DwmSetWindowAttribute(hwnd, DWMWA_CAPTION_COLOR, &caption, sizeof(caption));
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  GtkWidget* header = gtk_window_get_titlebar(GtkWindowOf(hwnd));
  EXPECT_TRUE(Pump([&] { return PixelOf(header, 4, gtk_widget_get_allocated_height(header) / 2) == 0xB05C30; }))
      << std::hex << PixelOf(header, 4, gtk_widget_get_allocated_height(header) / 2);

  const DWORD dark = TRUE;
  const DWORD none = 0xFFFFFFFF;
  DwmSetWindowAttribute(hwnd, DWMWA_CAPTION_COLOR, &none, sizeof(none));
  DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
  EXPECT_TRUE(Pump([&] { return PixelOf(header, 4, gtk_widget_get_allocated_height(header) / 2) == 0x2B2B2B; }));
}

TEST_F(PresenterTest, ChildPixelsAreDrawnAtTheChildsPlaceAndInputGoesToTheChild) {
  HWND hwnd = Open(0, 0, 500, 400);
  HWND child = CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 40, 30, 200, 100, hwnd, nullptr,
                               nullptr, nullptr);
  win32model::SetWindowPixels(child, Solid(200, 100, 0xFF00C000));
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  GtkWidget* area = ClientArea(hwnd);
  EXPECT_TRUE(Pump([&] { return PixelOf(area, 45, 35) == 0x00C000; }));
  EXPECT_EQ(PixelOf(area, 20, 20), 0xFFFFFFu);  // the window's own background

  win32model::SetWindowPixels(child, Solid(200, 100, 0xFF0000FF));
  EXPECT_TRUE(Pump([&] { return PixelOf(area, 45, 35) == 0x0000FF; }));

  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
  press->button.button = 1;
  press->button.x = 50;
  press->button.y = 45;
  gtk_widget_event(area, press);
  gdk_event_free(press);
  ASSERT_TRUE(Pump([&] { return !seen_.input.empty() && seen_.input.back().message == WM_LBUTTONDOWN; }));
  EXPECT_EQ(seen_.input.back().hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(seen_.input.back().lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(seen_.input.back().lParam), 15);
}

TEST_F(PresenterTest, KeysBecomeKeyDownAndTheCharacterOfTheRealLayout) {
  HWND hwnd = Open(0, 0, 400, 300);
  HWND child = CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, hwnd, nullptr,
                               nullptr, nullptr);
  SetFocus(child);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  struct Case {
    guint keyval;
    guint state;
    WPARAM key;
    wchar_t character;  // 0: none
  };
  const Case cases[] = {
      {GDK_KEY_A, GDK_SHIFT_MASK, 'A', L'A'},
      {GDK_KEY_eacute, 0, 0, L'é'},
      {GDK_KEY_Return, 0, VK_RETURN, L'\r'},
      {GDK_KEY_Left, 0, VK_LEFT, 0},
      {GDK_KEY_c, GDK_CONTROL_MASK, 'C', 0},
  };
  for (const Case& c : cases) {
    seen_.input.clear();
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(hwnd)))));
    key->key.keyval = c.keyval;
    key->key.state = c.state;
    gtk_widget_event(GTK_WIDGET(GtkWindowOf(hwnd)), key);
    gdk_event_free(key);
    Pump([] { return false; }, std::chrono::milliseconds(0));
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const MSG& m : seen_.input) got.emplace_back(m.message, m.wParam);
    std::vector<std::pair<UINT, WPARAM>> expected;
    if (c.key) expected.emplace_back(WM_KEYDOWN, c.key);
    if (c.character) expected.emplace_back(WM_CHAR, c.character);
    EXPECT_EQ(got, expected) << "keyval " << c.keyval;
  }
}

TEST_F(PresenterTest, GetMessageWaitsOnGlibAndWakesForOtherThreads) {
  // A GLib source runs while GetMessageW waits, and its posted message ends the wait.
  g_timeout_add(20, [](gpointer) {
    PostMessageW(nullptr, WM_APP + 1, 0, 0);
    return G_SOURCE_REMOVE;
  }, nullptr);
  MSG message{};
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_APP + 1));

  std::thread poster([] { PostMessageW(nullptr, WM_APP + 2, 0, 0); });
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_APP + 2));
  poster.join();
}

TEST_F(PresenterTest, RaisingTheModelWindowPresentsAndRestoresIt) {
  HWND hwnd = Open(10, 10, 400, 300);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  ShowWindow(hwnd, SW_MINIMIZE);
  Pump([] { return false; }, std::chrono::milliseconds(100));
  ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
  EXPECT_TRUE(Pump([&] { return Mapped(hwnd); }));
  EXPECT_FALSE(IsIconic(hwnd));
}

TEST_F(PresenterTest, WindowsTakeTheIconRenderedBesideTheExecutable) {
  // The test program lives beside the program, so it finds the same icon tree.
  std::vector<int> sizes;
  GList* icons = gtk_window_get_default_icon_list();
  for (GList* item = icons; item; item = item->next) {
    GdkPixbuf* icon = GDK_PIXBUF(item->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    sizes.push_back(gdk_pixbuf_get_width(icon));
  }
  g_list_free(icons);
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
}

}  // namespace

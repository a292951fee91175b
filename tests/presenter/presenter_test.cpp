// The presenter against a real X server: model windows become GTK windows and what happens to the GTK
// windows comes back to the model as messages.
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "glib_pump.h"
#include "gtk_windows.h"
#include "support/x_client.h"
#include "support/xvfb_display.h"
#include "win32/gtk_mapping.h"
#include "win32/gtk_presenter.h"
#include "win32/model.h"
#include "win32/win32.h"

// Last: X11's macros (None, Bool, Status) would break the headers above.
#include <gdk/gdkx.h>

namespace {

using ::testing::Contains;

// Runs the presenter on an X server and checks it from both sides. Calls on the window model must
// show up in the real GTK windows, read back through GTK or directly from X, and events given to
// the GTK windows must arrive at the window procedures here, which write them into the Seen of the
// running test. Much of this happens while the loops run, so the tests wait with Pump() for a
// condition; where they check at once, the effect has to be immediate. The fixture starts a
// presenter over a fresh model for each test, and the last tests check pure mapping functions
// without any window.
constexpr wchar_t kClass[] = L"PRESENTER_TEST";
constexpr wchar_t kChildClass[] = L"PRESENTER_TEST_CHILD";

// What the test window's procedure saw.
struct Seen {
  // Everything the top-level windows received, in order; tests count in it or clear it before the
  // step they check.
  std::vector<UINT> messages;
  std::vector<MSG> input;  // dispatched messages sent to the child
  // Empty until a window gets WM_CLOSE.
  std::optional<WINDOWPLACEMENT> placement_at_close;
  // The minimum size to answer WM_GETMINMAXINFO with; an x of 0 leaves the model's own values
  // alone.
  POINT min_track{0, 0};
  std::vector<std::pair<UINT, RECT>> dpi_changes;  // new DPI and suggested rectangle
};
// Where the procedures write, null outside a test. They check it each time, since windows may
// still get messages after the test's Seen is out of use.
Seen* g_seen = nullptr;

// Records each message, then behaves like a small program: it limits its size if a test asks for
// that, follows DPI changes, and closes itself.
LRESULT CALLBACK TopProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen) g_seen->messages.push_back(message);
  switch (message) {
    case WM_GETMINMAXINFO:
      if (g_seen && g_seen->min_track.x > 0) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = g_seen->min_track;
      return 0;
    case WM_DPICHANGED: {
      // As a per-monitor aware program does: take the suggested rectangle.
      const RECT suggested = *reinterpret_cast<const RECT*>(lparam);
      if (g_seen) g_seen->dpi_changes.emplace_back(LOWORD(wparam), suggested);
      // SetWindowPos wants a size where the message gives edges, hence the subtractions. The flags
      // leave stacking and activation as they were.
      SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE: {
      // The placement has to be read before DestroyWindow, after which the handle names no window.
      // `length` must be set before the call, as the API requires.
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

// Records whatever reaches a child together with its handle, so a test can tell which child got
// it. The time and the cursor position are not known here and stay zero.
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
  // The width is widened before the multiplication, which then cannot overflow an int.
  auto data = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) * height, argb);
  auto pixels = std::make_shared<win32model::Pixels>();
  pixels->width = width;
  pixels->height = height;
  // Counted in bytes: a row 400 pixels wide takes 1600.
  pixels->stride = width * 4;
  pixels->data = reinterpret_cast<const std::uint8_t*>(data->data());
  // `data` above is a bare pointer into the vector; sharing the vector here keeps it valid for as
  // long as anyone holds the pixels.
  pixels->keeper = data;
  return pixels;
}

// Gives each test a presenter over an empty model, the recording window classes, and a second
// connection to X that sees the windows from outside GTK.
class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test_support::XvfbDisplay().empty()) GTEST_SKIP() << "Xvfb is not available";
    presenter_ = presenter_test::StartAfresh();
    ASSERT_TRUE(presenter_) << "no display";
    // Set before any window is created, so that the messages of creation are recorded too.
    g_seen = &seen_;
    Register(kClass, TopProcedure);
    Register(kChildClass, ChildProcedure);
  }

  void TearDown() override {
    // Cleared first: the windows are destroyed just below, and their last messages are of no
    // interest to the test.
    g_seen = nullptr;
    presenter_test::StopAfresh(presenter_);
  }

  // Opens a top-level window with outer edges as given. With `show` false a test can add children,
  // pixels or focus before the window first appears.
  HWND Open(int x, int y, int width, int height, bool show = true) {
    HWND hwnd = CreateWindowExW(0, kClass, L"Essai", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    if (show) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
  }

  // A condition that holds ends the wait at once. Tests also pass one that never holds: with a
  // limit of 0 that makes a single pass over both queues, with a longer one it simply lets time go
  // by.
  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return presenter_test::Pump(done, limit);
  }

  static GtkWindow* GtkWindowOf(HWND hwnd) { return presenter_test::GtkWindowOf(hwnd); }

  // What a user sees of the real window, read from X.
  test_support::XGeometry OuterRect(HWND hwnd) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(hwnd)));
    // A GTK window that is not realized has no X window yet; the empty geometry then matches no
    // expected one, so a waiting test keeps waiting.
    return window ? x_.OuterRect(GDK_WINDOW_XID(window)) : test_support::XGeometry{};
  }

  // False as well while the model window has no GTK window, which lets tests wait on it right
  // after opening.
  static bool Mapped(HWND hwnd) {
    GtkWindow* window = GtkWindowOf(hwnd);
    return window && gtk_widget_get_mapped(GTK_WIDGET(window));
  }

  static GtkWidget* ClientArea(HWND hwnd) { return presenter_test::ClientArea(hwnd); }

  // A client rectangle starts at 0, 0, so its right and bottom edges are its size.
  static SIZE ClientSize(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return SIZE{client.right, client.bottom};
  }

  // Compares GTK's logical pixels with the model's physical ones without converting, which fits a
  // scale of 1. Waiting for it makes sure that GTK's layout has caught up with the model.
  static bool AreaHasClientSize(HWND hwnd) {
    GtkWidget* area = ClientArea(hwnd);
    const SIZE size = ClientSize(hwnd);
    return gtk_widget_get_allocated_width(area) == size.cx && gtk_widget_get_allocated_height(area) == size.cy;
  }

  static HWND Child(HWND parent, int x, int y, int width, int height) {
    return CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr, nullptr,
                           nullptr);
  }

  // A key press as the X server would deliver it to the real window.
  static void PressKey(HWND hwnd, guint keyval, guint state = 0) {
    GtkWidget* window = GTK_WIDGET(GtkWindowOf(hwnd));
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops the event's reference to the window, so the event must be given one of
    // its own.
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    key->key.keyval = keyval;
    key->key.state = state;
    gtk_widget_event(window, key);
    gdk_event_free(key);
    // One pass over the queues, so that messages posted for the key are dispatched before the
    // caller looks at them.
    Pump([] { return false; }, std::chrono::milliseconds(0));
  }

  // Whether `widget` shows at x, y with that width and height in the client area of `hwnd`.
  static bool PlacedAt(GtkWidget* widget, HWND hwnd, int x, int y, int width, int height) {
    int at_x = 0;
    int at_y = 0;
    // An unmapped widget may still hold an old allocation, so being mapped is part of the answer.
    // The translation fails when the widget and the area share no window, as after a move to
    // another one.
    if (!gtk_widget_get_mapped(widget) ||
        !gtk_widget_translate_coordinates(widget, ClientArea(hwnd), 0, 0, &at_x, &at_y)) {
      return false;
    }
    return at_x == x && at_y == y && gtk_widget_get_allocated_width(widget) == width &&
           gtk_widget_get_allocated_height(widget) == height;
  }

  // The colour (0xRRGGBB) at x, y of the window as the X server shows it.
  static std::uint32_t PixelOf(GtkWidget* widget, int x, int y) {
    // Reads what is on the window, not what GTK intends to draw, so a missing or late repaint
    // shows.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), x, y, 1, 1);
    // A value with the top byte set, which no colour of the form 0xRRGGBB can equal; comparisons
    // fail and waits go on.
    if (!shot) return 0xFFFFFFFF;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    g_object_unref(shot);
    return colour;
  }

  Seen seen_;
  win32gtk::PresenterPtr presenter_;
  // Started before the client below connects to it.
  const bool display_started_ = !test_support::XvfbDisplay().empty();
  test_support::XClient x_;
};

TEST_F(PresenterTest, UpdateWindowReturnsOnceTheShownWindowIsOnScreenWithItsPixels) {
  HWND hwnd = Open(100, 80, 400, 300, false);
  HWND child = Child(hwnd, 0, 0, 400, 300);
  win32model::SetWindowPixels(child, Solid(400, 300, 0xFF2E7D32));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // ShowWindow alone leaves the real window unmapped, which gives the program time to finish its
  // pixels before anything is seen.
  EXPECT_FALSE(Mapped(hwnd)) << "mapped once the model is done showing it";

  ASSERT_TRUE(UpdateWindow(hwnd));
  // Nothing pumped since: the window is on the screen with what was published for it.
  ASSERT_TRUE(Mapped(hwnd));
  // The middle of the area, well inside the child that covers it. An empty first frame would give
  // another colour here.
  EXPECT_EQ(PixelOf(ClientArea(hwnd), 200, 150), 0x2E7D32u);
  // A handle that names no window has to be refused, not waited for.
  EXPECT_FALSE(UpdateWindow(reinterpret_cast<HWND>(ULONG_PTR{0xDEAD})));
}

TEST_F(PresenterTest, WindowIsMappedOnlyOnceShownAndAtItsGeometry) {
  HWND hwnd = Open(120, 90, 700, 500, false);
  // An absence cannot be waited for, so the loops run for a tenth of a second to give a window the
  // chance to appear wrongly.
  Pump([] { return false; }, std::chrono::milliseconds(100));
  // The GTK window does not exist at all before the model window is first shown.
  EXPECT_EQ(GtkWindowOf(hwnd), nullptr);

  ShowWindow(hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }))
      << gtk_widget_get_allocated_width(ClientArea(hwnd)) << "x" << gtk_widget_get_allocated_height(ClientArea(hwnd))
      << " for " << ClientSize(hwnd).cx << "x" << ClientSize(hwnd).cy;
  // The model's rectangle is the outer edge, its client area the drawing area.
  const test_support::XGeometry outer = OuterRect(hwnd);
  // X must report exactly the numbers given to CreateWindowExW: the frame that GTK draws lies
  // inside them and is not added around them.
  EXPECT_EQ(outer.x, 120);
  EXPECT_EQ(outer.y, 90);
  EXPECT_EQ(outer.width, 700);
  EXPECT_EQ(outer.height, 500);
  GtkWidget* header = gtk_window_get_titlebar(GtkWindowOf(hwnd));
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(header)), "Essai");

  SetWindowTextW(hwnd, L"Chantier Nord — été");
  // Read without pumping: the new title reaches the header bar within SetWindowTextW, converted
  // from wide characters to UTF-8.
  EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(header)), "Chantier Nord — été");

  ShowWindow(hwnd, SW_HIDE);
  EXPECT_TRUE(Pump([&] { return !Mapped(hwnd); }));
}

TEST_F(PresenterTest, AWindowShownMaximizedMapsMaximized) {
  // No window manager here answers a request made once the window is mapped.
  HWND hwnd = Open(100, 100, 600, 400, false);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  Pump([] { return false; }, std::chrono::milliseconds(0));
  // Read from GDK's own state, so this shows that the request went out before mapping; IsZoomed
  // below shows that the model agrees.
  EXPECT_TRUE(gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(hwnd)))) & GDK_WINDOW_STATE_MAXIMIZED);
  EXPECT_TRUE(IsZoomed(hwnd));
}

TEST_F(PresenterTest, ModelGeometryChangesMoveAndResizeTheRealWindow) {
  HWND hwnd = Open(100, 100, 600, 400);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  SetWindowPos(hwnd, nullptr, 200, 150, 900, 650, SWP_NOZORDER | SWP_NOACTIVATE);
  // All four numbers in one condition, since position and size may reach the X server one after
  // the other.
  EXPECT_TRUE(Pump([&] {
    const test_support::XGeometry outer = OuterRect(hwnd);
    return outer.x == 200 && outer.y == 150 && outer.width == 900 && outer.height == 650 && AreaHasClientSize(hwnd);
  }));
  RECT rect{};
  // The real window's answer to the move must not come back and shift the model's rectangle.
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.right - rect.left, 900);
}

TEST_F(PresenterTest, UserResizeBecomesWmSizeAndStopsAtTheMinimumTrackingSize) {
  // Set before the window is opened, so that the limits are in force whenever the window is asked
  // for them.
  seen_.min_track = POINT{500, 400};
  HWND hwnd = Open(50, 50, 800, 600);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  // Opening a window brings size messages too; without this the check for WM_SIZE below would
  // prove nothing.
  seen_.messages.clear();

  // Stands for a user dragging the edge: the GTK window changes size without the model having
  // asked for it.
  gtk_window_resize(GtkWindowOf(hwnd), 700, 560);
  ASSERT_TRUE(Pump([&] { return gtk_widget_get_allocated_width(ClientArea(hwnd)) == 700; }));
  EXPECT_TRUE(Pump([&] { return AreaHasClientSize(hwnd); }));
  EXPECT_THAT(seen_.messages, Contains(static_cast<UINT>(WM_SIZE)));

  gtk_window_resize(GtkWindowOf(hwnd), 100, 100);
  // Nothing marks the end of a resize that may be refused, so the loops run for a fixed time
  // before the size is read.
  Pump([&] { return false; }, std::chrono::milliseconds(300));
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // Asked for 100 by 100, the window has to stop at the 500 by 400 that the procedure answers, and
  // the model and the area must still agree on the size.
  EXPECT_GE(rect.right - rect.left, 500);
  EXPECT_GE(rect.bottom - rect.top, 400);
  EXPECT_TRUE(AreaHasClientSize(hwnd));
}

TEST_F(PresenterTest, CloseRequestSendsWmCloseWhichSeesThePlacement) {
  HWND hwnd = Open(140, 110, 640, 480);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  // Asks for a close as the title bar's button does. The request arrives through GTK's loop, hence
  // the wait below.
  gtk_window_close(GtkWindowOf(hwnd));
  ASSERT_TRUE(Pump([&] { return seen_.placement_at_close.has_value(); }));
  // The procedure read this placement during WM_CLOSE, so the window was still whole at that
  // point: left 140, and right 140 + 640 = 780.
  EXPECT_EQ(seen_.placement_at_close->rcNormalPosition.left, 140);
  EXPECT_EQ(seen_.placement_at_close->rcNormalPosition.top, 110);
  EXPECT_EQ(seen_.placement_at_close->rcNormalPosition.right, 140 + 640);
  EXPECT_FALSE(IsWindow(hwnd));
  // Destroying the model window inside its own WM_CLOSE takes the GTK window with it.
  EXPECT_EQ(GtkWindowOf(hwnd), nullptr);
}

TEST_F(PresenterTest, HeaderBarTakesTheCaptionColourOfTheWindow) {
  HWND hwnd = Open(60, 60, 640, 480);
  const DWORD caption = 0x00305CB0;  // COLORREF: red B0, green 5C, blue 30
  // Given before the window is mapped, so the colour must be kept until there is a header bar to
  // paint.
  DwmSetWindowAttribute(hwnd, DWMWA_CAPTION_COLOR, &caption, sizeof(caption));
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  GtkWidget* header = gtk_window_get_titlebar(GtkWindowOf(hwnd));
  // Four pixels in from the left at half height, away from the title's text. The bytes of a
  // COLORREF run the other way round, so 0x00305CB0 shows as 0xB05C30.
  EXPECT_TRUE(Pump([&] { return PixelOf(header, 4, gtk_widget_get_allocated_height(header) / 2) == 0xB05C30; }))
      << std::hex << PixelOf(header, 4, gtk_widget_get_allocated_height(header) / 2);

  const DWORD dark = TRUE;
  const DWORD none = 0xFFFFFFFF;
  // Takes the explicit colour back; while one is set it would hide the effect of the dark mode
  // asked for next.
  DwmSetWindowAttribute(hwnd, DWMWA_CAPTION_COLOR, &none, sizeof(none));
  DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
  EXPECT_TRUE(Pump([&] { return PixelOf(header, 4, gtk_widget_get_allocated_height(header) / 2) == 0x2B2B2B; }));
}

// Without a window manager GTK draws the frame: its solid band around the window, read back from X on
// three sides, takes the colour the host gives the caption and the border.
TEST_F(PresenterTest, TheOuterBorderFollowsTheCaptionColourWhereGtkDrawsIt) {
  HWND hwnd = Open(60, 60, 640, 480);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  const test_support::XWindow xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(GtkWindowOf(hwnd))));
  // Read once: the colour changes below must not alter the window's size, and the band is measured
  // from these edges.
  const test_support::XGeometry g = x_.Geometry(xid);
  constexpr int kBand = 4;  // pixels of the solid frame, from the edge in
  const auto band_is = [&](std::uint32_t rgb) {
    const auto near = [rgb](std::uint32_t pixel) {
      for (int shift : {0, 8, 16}) {
        // Each channel may be off by up to 8, so slight blending in the drawn frame does not count
        // as another colour.
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 8) {
          return false;
        }
      }
      return true;
    };
    // Looks at the left, right and bottom edges at their middles, four pixels deep. The top edge
    // is left out.
    for (int i = 0; i < kBand; ++i) {
      if (!near(x_.Pixel(xid, i, g.height / 2)) || !near(x_.Pixel(xid, g.width - 1 - i, g.height / 2)) ||
          !near(x_.Pixel(xid, g.width / 2, g.height - 1 - i))) {
        return false;
      }
    }
    return true;
  };
  for (const DWORD colour : {DWORD{0x00305CB0}, DWORD{0x00201A17}}) {  // COLORREF: blue, green, red from the top
    DwmSetWindowAttribute(hwnd, DWMWA_CAPTION_COLOR, &colour, sizeof(colour));
    DwmSetWindowAttribute(hwnd, DWMWA_BORDER_COLOR, &colour, sizeof(colour));
    // Swaps red and blue: 0x00305CB0 becomes 0xB05C30, and 0x00201A17 becomes 0x171A20. The second
    // round also shows that the band follows a change and not just a first colour.
    const std::uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    EXPECT_TRUE(Pump([&] { return band_is(rgb); })) << std::hex << rgb << ": " << x_.Pixel(xid, 1, g.height / 2);
  }
}

TEST_F(PresenterTest, ChildPixelsAreDrawnAtTheChildsPlaceAndInputGoesToTheChild) {
  HWND hwnd = Open(0, 0, 500, 400);
  HWND child =
      CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 40, 30, 200, 100, hwnd, nullptr, nullptr, nullptr);
  win32model::SetWindowPixels(child, Solid(200, 100, 0xFF00C000));
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  GtkWidget* area = ClientArea(hwnd);
  // The child starts at 40, 30, so this is its pixel 5, 5; the point 20, 20 in the next check lies
  // outside it.
  EXPECT_TRUE(Pump([&] { return PixelOf(area, 45, 35) == 0x00C000; }));
  EXPECT_EQ(PixelOf(area, 20, 20), 0xFFFFFFu);  // the window's own background

  // New pixels for a window already on screen must cause a repaint by themselves.
  win32model::SetWindowPixels(child, Solid(200, 100, 0xFF0000FF));
  EXPECT_TRUE(Pump([&] { return PixelOf(area, 45, 35) == 0x0000FF; }));

  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  // The event owns this reference and drops it when it is freed.
  press->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
  press->button.button = 1;
  // Given in the area's coordinates. The child has to receive its own: 50 - 40 = 10 and 45 - 30 =
  // 15.
  press->button.x = 50;
  press->button.y = 45;
  gtk_widget_event(area, press);
  gdk_event_free(press);
  // Looks at the last message, since others may reach the child before the button does.
  ASSERT_TRUE(Pump([&] { return !seen_.input.empty() && seen_.input.back().message == WM_LBUTTONDOWN; }));
  EXPECT_EQ(seen_.input.back().hwnd, child);
  EXPECT_EQ(GET_X_LPARAM(seen_.input.back().lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(seen_.input.back().lParam), 15);
}

TEST_F(PresenterTest, KeysBecomeKeyDownAndTheCharacterOfTheRealLayout) {
  HWND hwnd = Open(0, 0, 400, 300);
  HWND child =
      CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, hwnd, nullptr, nullptr, nullptr);
  // Given before the window is mapped; key messages go to the window that has the model's focus.
  SetFocus(child);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  struct Case {
    guint keyval;
    guint state;
    WPARAM key;
    wchar_t character;  // 0: none
  };
  // A `key` of 0 means that no WM_KEYDOWN is expected: the accented letter has no key code and
  // arrives as a character alone. The arrow and the letter with Control are the reverse, a key
  // without a character.
  const Case cases[] = {
      {GDK_KEY_A, GDK_SHIFT_MASK, 'A', L'A'}, {GDK_KEY_eacute, 0, 0, L'é'},
      {GDK_KEY_Return, 0, VK_RETURN, L'\r'},  {GDK_KEY_Left, 0, VK_LEFT, 0},
      {GDK_KEY_c, GDK_CONTROL_MASK, 'C', 0},
  };
  for (const Case& c : cases) {
    seen_.input.clear();
    PressKey(hwnd, c.keyval, c.state);
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const MSG& m : seen_.input) got.emplace_back(m.message, m.wParam);
    std::vector<std::pair<UINT, WPARAM>> expected;
    // The key-down comes before its character, and the lists are compared whole, so an extra or
    // repeated message fails too.
    if (c.key) expected.emplace_back(WM_KEYDOWN, c.key);
    if (c.character) expected.emplace_back(WM_CHAR, c.character);
    EXPECT_EQ(got, expected) << "keyval " << c.keyval;
  }
}

// GTK's switch for animations is the desktop's animation setting, and the windows hear of its changes.
TEST_F(PresenterTest, GtksAnimationSwitchIsTheDesktopsAnimationSetting) {
  GtkSettings* settings = gtk_settings_get_default();
  Open(0, 0, 300, 200);
  const auto changes = [this] { return std::count(seen_.messages.begin(), seen_.messages.end(), WM_SETTINGCHANGE); };
  // The switch has to start out on; otherwise turning it off below would change nothing and no
  // message would be sent.
  ASSERT_TRUE(win32model::ClientAreaAnimation());
  g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  EXPECT_FALSE(win32model::ClientAreaAnimation());
  // Counted without pumping: the window hears of the change before g_object_set returns.
  EXPECT_EQ(changes(), 1);
  // Also puts the setting back, which GTK shares between all tests of the process.
  g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  EXPECT_TRUE(win32model::ClientAreaAnimation());
  EXPECT_EQ(changes(), 2);
}

TEST_F(PresenterTest, GetMessageWaitsOnGlibAndWakesForOtherThreads) {
  // A GLib source runs while GetMessageW waits, and its posted message ends the wait.
  g_timeout_add(
      20,
      [](gpointer) {
        PostMessageW(nullptr, WM_APP + 1, 0, 0);
        // Removes the timer after its first run, so one message is posted and no more.
        return G_SOURCE_REMOVE;
      },
      nullptr);
  MSG message{};
  // The queue is empty at this point. The wait must run GLib's sources, or the timer would not
  // fire and the call would not return.
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_APP + 1));

  // Here no GLib source is due; the post from the other thread has to wake the wait by itself.
  std::thread poster([] { PostMessageW(nullptr, WM_APP + 2, 0, 0); });
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_APP + 2));
  // A thread that is still joinable when its object is destroyed ends the process.
  poster.join();
}

TEST_F(PresenterTest, RaisingTheModelWindowPresentsAndRestoresIt) {
  HWND hwnd = Open(10, 10, 400, 300);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  // Minimizes through the model, so that SW_RESTORE and SetForegroundWindow have a state to undo
  // in both the model and the real window.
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
  // The caller owns the list but not the pixbufs in it, so the list alone is freed below.
  GList* icons = gtk_window_get_default_icon_list();
  for (GList* item = icons; item; item = item->next) {
    GdkPixbuf* icon = GDK_PIXBUF(item->data);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), gdk_pixbuf_get_height(icon));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    sizes.push_back(gdk_pixbuf_get_width(icon));
  }
  g_list_free(icons);
  // Every size must be there, once and in ascending order; an icon missing from the tree shows up
  // as a gap.
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
}

// A widget standing for a web view: the test holds it, as the web view runtime does.
class NativeWidget {
 public:
  // A new widget comes with a floating reference. Sinking it makes the test the owner of exactly
  // one, the count that GivenBack() expects to find again.
  NativeWidget() : widget_(GTK_WIDGET(g_object_ref_sink(gtk_entry_new()))) {
    g_signal_connect(widget_, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer destroyed) { *static_cast<bool*>(destroyed) = true; }),
                     &destroyed_);
  }
  ~NativeWidget() {
    // Dropping the last reference destroys the widget, which would run the handler on an object
    // that is itself being destroyed.
    g_signal_handlers_disconnect_by_data(widget_, &destroyed_);
    g_object_unref(widget_);
  }
  // The handler keeps the address of `destroyed_`, so the object must stay where it was made.
  NativeWidget(const NativeWidget&) = delete;
  NativeWidget& operator=(const NativeWidget&) = delete;

  GtkWidget* Get() const { return widget_; }
  // Given back whole: out of any window, not destroyed, held by the test alone.
  bool GivenBack() const { return !gtk_widget_get_parent(widget_) && !destroyed_ && G_OBJECT(widget_)->ref_count == 1; }
  std::string Text() const { return gtk_entry_get_text(GTK_ENTRY(widget_)); }

 private:
  GtkWidget* widget_;
  // Set by the "destroy" signal, which GTK sends even while the test's reference keeps the widget
  // in memory.
  bool destroyed_ = false;
};

TEST_F(PresenterTest, NativeContentSitsAtItsWindowAndFollowsIt) {
  HWND hwnd = Open(0, 0, 600, 400);
  HWND holder = Child(hwnd, 20, 10, 560, 360);
  HWND child = Child(holder, 40, 30, 240, 40);
  win32model::SetWindowPixels(child, Solid(240, 40, 0xFF00C000));
  NativeWidget entry;
  win32model::SetNativeContent(child, entry.Get());
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  // Child positions add up along the parents: 20 + 40 = 60 and 10 + 30 = 40, in the client area of
  // the top-level window.
  EXPECT_TRUE(Pump([&] { return PlacedAt(entry.Get(), hwnd, 60, 40, 240, 40); }));
  // Above the pixels drawn for the same window.
  EXPECT_TRUE(Pump([&] { return PixelOf(ClientArea(hwnd), 150, 60) != 0x00C000; }));

  SetWindowPos(child, nullptr, 100, 50, 300, 60, SWP_NOZORDER | SWP_NOACTIVATE);
  // After the move the child lies at 100, 50 in its holder, hence 120, 60 in the client area.
  EXPECT_TRUE(Pump([&] { return PlacedAt(entry.Get(), hwnd, 120, 60, 300, 60); }));

  // Hidden with the window or any of its ancestors.
  ShowWindow(holder, SW_HIDE);
  // Hiding the holder says nothing to the child itself, so the presenter has to look at the whole
  // chain of parents.
  EXPECT_TRUE(Pump([&] { return !gtk_widget_get_mapped(entry.Get()); }));
  ShowWindow(holder, SW_SHOW);
  EXPECT_TRUE(Pump([&] { return PlacedAt(entry.Get(), hwnd, 120, 60, 300, 60); }));
  ShowWindow(child, SW_HIDE);
  EXPECT_TRUE(Pump([&] { return !gtk_widget_get_mapped(entry.Get()); }));
  ShowWindow(child, SW_SHOW);

  // Into another top-level window with its window.
  HWND other = Open(300, 200, 500, 300);
  SetParent(child, other);
  // Checked without pumping: the widget changes windows within SetParent. Its place is now counted
  // from the new parent alone, 100, 50 without the holder's offset.
  EXPECT_EQ(gtk_widget_get_toplevel(entry.Get()), GTK_WIDGET(GtkWindowOf(other)));
  EXPECT_TRUE(Pump([&] { return PlacedAt(entry.Get(), other, 100, 50, 300, 60); }));

  win32model::SetNativeContent(child, nullptr);
  // Taking the content back must leave the widget as the test first had it, with no reference left
  // in the presenter. The same check follows each way a window can lose its content.
  EXPECT_TRUE(entry.GivenBack());
  win32model::SetNativeContent(child, entry.Get());
  EXPECT_EQ(gtk_widget_get_toplevel(entry.Get()), GTK_WIDGET(GtkWindowOf(other)));
  DestroyWindow(child);
  EXPECT_TRUE(entry.GivenBack());

  // Nor does the end of a top-level window whose child still shows it destroy it, or the presenter's.
  win32model::SetNativeContent(holder, entry.Get());
  DestroyWindow(hwnd);
  EXPECT_TRUE(entry.GivenBack());
  // Content on a live window when the presenter goes: ending the presenter must hand the widget
  // back before its GTK windows are destroyed.
  win32model::SetNativeContent(Child(other, 0, 0, 200, 40), entry.Get());
  EXPECT_EQ(gtk_widget_get_toplevel(entry.Get()), GTK_WIDGET(GtkWindowOf(other)));
  presenter_.reset();
  EXPECT_TRUE(entry.GivenBack());
}

TEST_F(PresenterTest, KeysGoToTheNativeWidgetThatHasTheFocusAndFocusFollowsTheModel) {
  HWND hwnd = Open(0, 0, 500, 300);
  HWND drawn = Child(hwnd, 0, 0, 100, 100);
  HWND web = Child(hwnd, 100, 0, 300, 40);
  NativeWidget entry;
  win32model::SetNativeContent(web, entry.Get());
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && gtk_widget_get_mapped(entry.Get()); }));
  GtkWindow* window = GtkWindowOf(hwnd);

  SetFocus(web);
  // The model's focus reaches GTK within SetFocus, without the loops running.
  EXPECT_EQ(gtk_window_get_focus(window), entry.Get());
  seen_.input.clear();
  PressKey(hwnd, GDK_KEY_a);
  PressKey(hwnd, GDK_KEY_b);
  EXPECT_EQ(entry.Text(), "ab");
  // googletest evaluates the streamed text on failure only, so front() is not called on an empty
  // list. No key may reach the model while the native widget has the focus.
  EXPECT_TRUE(seen_.input.empty()) << seen_.input.front().message;

  SetFocus(drawn);
  // For a window that is drawn, GTK's focus goes to the drawing area, from where keys are turned
  // into messages for the model.
  EXPECT_EQ(gtk_window_get_focus(window), ClientArea(hwnd));
  seen_.input.clear();
  PressKey(hwnd, GDK_KEY_c);
  EXPECT_EQ(entry.Text(), "ab");
  ASSERT_FALSE(seen_.input.empty());
  EXPECT_EQ(seen_.input.front().hwnd, drawn);
  EXPECT_EQ(seen_.input.front().message, static_cast<UINT>(WM_KEYDOWN));

  // GTK giving the widget the focus (a click in the page) moves the model's focus to its window.
  gtk_widget_grab_focus(entry.Get());
  // The model must follow GTK here, the reverse of SetFocus above, and again without pumping.
  EXPECT_EQ(GetFocus(), web);
  // `entry` is destroyed when this body ends, before TearDown() destroys the window, so the window
  // has to give it up first.
  win32model::SetNativeContent(web, nullptr);
}

TEST_F(PresenterTest, AWindowShowsWithTheFocusTheModelGaveBeforehand) {
  // GTK alone would focus the first native widget of a window shown without a focus.
  for (const bool on_native : {true, false}) {
    HWND hwnd = Open(0, 0, 400, 300, false);
    HWND drawn = Child(hwnd, 0, 100, 100, 100);
    HWND first = Child(hwnd, 0, 0, 300, 40);
    HWND web = Child(hwnd, 0, 50, 300, 40);
    NativeWidget first_entry;
    NativeWidget entry;
    win32model::SetNativeContent(first, first_entry.Get());
    win32model::SetNativeContent(web, entry.Get());
    // Given while the window is still hidden and has no place on the screen, so it must be kept
    // and applied when the window shows.
    const HWND focus = on_native ? web : drawn;
    SetFocus(focus);
    ShowWindow(hwnd, SW_SHOWNA);
    ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
    EXPECT_EQ(gtk_window_get_focus(GtkWindowOf(hwnd)), on_native ? entry.Get() : ClientArea(hwnd));
    EXPECT_EQ(GetFocus(), focus);
    // Destroyed before the two entries leave their scope, so their windows let go of them first.
    DestroyWindow(hwnd);
  }
}

// The theme value the program reads, with a registry file that does not hold it: the desktop answers.
class ThemeTest : public PresenterTest {
 protected:
  // A skip in the base's SetUp() returns from that function alone, so the variable is set in
  // either case and TearDown() has to restore it in either case.
  void SetUp() override {
    PresenterTest::SetUp();
    g_setenv("XDG_CONFIG_HOME", config_, TRUE);
  }
  void TearDown() override {
    // The presenter goes first, while the environment is still the one it ran with.
    PresenterTest::TearDown();
    if (old_config_) {
      g_setenv("XDG_CONFIG_HOME", old_config_->c_str(), TRUE);
    } else {
      g_unsetenv("XDG_CONFIG_HOME");
    }
    // Removes the directory only if it is empty, which holds as long as nothing was written to it.
    g_rmdir(config_);
    g_free(config_);
  }

  // 99 when nothing answers.
  static DWORD Theme() {
    // A start value that is neither 0, 1 nor 99, so a call that reports success without writing a
    // value shows up.
    DWORD value = 7;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    return status == ERROR_SUCCESS ? value : 99;
  }
  // How many times the windows were told that the theme may have changed.
  long Notices() const {
    return std::count(seen_.messages.begin(), seen_.messages.end(), WM_DWMCOLORIZATIONCOLORCHANGED);
  }

  gchar* config_ = g_dir_make_tmp("presenter-XXXXXX", nullptr);
  // Copied into a string, because the pointer from g_getenv may no longer be valid once the
  // variable is set anew.
  std::optional<std::string> old_config_ =
      g_getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(g_getenv("XDG_CONFIG_HOME")) : std::nullopt;
};

TEST_F(ThemeTest, GtksDarkPreferenceAnswersTheThemeValue) {
  GtkSettings* settings = gtk_settings_get_default();
  HWND hwnd = Open(0, 0, 300, 200);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  EXPECT_EQ(Theme(), 1u);

  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  // The value is right as soon as the setting changes, while the notice to the windows may need
  // the loops to run.
  EXPECT_EQ(Theme(), 0u);
  EXPECT_TRUE(Pump([&] { return Notices() == 1; }));
  // Returns GTK's shared setting to light for later tests and shows that the way back is announced
  // as well.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_EQ(Theme(), 1u);
  EXPECT_TRUE(Pump([&] { return Notices() == 2; }));

  presenter_.reset();
  EXPECT_EQ(Theme(), 99u) << "the desktop answers only while the presenter runs";
}

// A settings portal on a private session bus, answering from a thread of its own as the real one
// does from its own process.
class FakePortal {
 public:
  // Starts the bus, then the thread, and returns once the thread has its connection, its name on
  // the bus and its loop, so a presenter started next finds the portal ready.
  explicit FakePortal(std::uint32_t scheme) : scheme_(scheme), bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    g_test_dbus_up(bus_);  // sets DBUS_SESSION_BUS_ADDRESS
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread([this, &ready] { Run(ready); });
    started.wait();
  }
  ~FakePortal() {
    // Ends the thread's loop, after which the thread closes its own connection; joining it before
    // the bus goes down keeps that clean-up on a live bus.
    g_main_loop_quit(loop_);
    thread_.join();
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  void Change(std::uint32_t scheme) {
    // Stored before the signal goes out, so a listener that answers the signal by asking again
    // reads the new value.
    scheme_ = scheme;
    // With no destination named, the signal goes to every listener on the bus. It carries the
    // setting's group, its key and the new value.
    g_dbus_connection_emit_signal(
        connection_, nullptr, kPath, kInterface, "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), nullptr);
  }

 private:
  static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
  static constexpr char kInterface[] = "org.freedesktop.portal.Settings";

  void Run(std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    // Calls on an object are delivered to the context that was the thread's default when it was
    // registered. Without this they would go to the main context, and a test thread waiting for an
    // answer would be waiting for itself.
    g_main_context_push_thread_default(context);
    // A connection of its own, not the shared session one, so the portal and the presenter talk
    // over the bus as two separate clients.
    connection_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.portal.Settings'><method name='ReadOne'>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/>"
        "</method></interface></node>",
        nullptr);
    // Method calls are handled; the two empty entries are for properties, which this interface
    // does not declare.
    static const GDBusInterfaceVTable vtable = {Answer, nullptr, nullptr, {}};
    const guint object =
        g_dbus_connection_register_object(connection_, kPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The name is taken after the object is registered: whoever finds the portal by its name can
    // call it at once.
    g_variant_unref(g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    loop_ = g_main_loop_new(context, FALSE);
    // Everything that the other thread uses, `connection_` and `loop_`, is set before this, and
    // the promise makes it visible there.
    ready.set_value();
    g_main_loop_run(loop_);
    // Reached when the destructor quits the loop; things are taken down in reverse, with the
    // context last because the loop still refers to it.
    g_dbus_connection_unregister_object(connection_, object);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Runs on the portal's thread. It does not look at which setting is asked for and gives the
  // colour scheme to any call, wrapped in a variant as the method's declaration says.
  static void Answer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer self) {
    const std::uint32_t scheme = static_cast<FakePortal*>(self)->scheme_;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_uint32(scheme)));
  }

  // Written by the test's thread and read by the portal's.
  std::atomic<std::uint32_t> scheme_;
  GTestDBus* bus_;
  GDBusConnection* connection_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST_F(ThemeTest, TheSettingsPortalDecidesOverGtkAndTellsItsChanges) {
  // The running presenter was started without this bus, so it has to go before one is started that
  // can see it.
  presenter_.reset();
  FakePortal portal(1);  // dark, while GTK prefers light
  // Started directly and not through StartAfresh(), which would clear the bus address that the
  // portal has just set.
  presenter_ = win32gtk::StartPresenter();
  HWND hwnd = Open(0, 0, 300, 200);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  // 0 means dark: the portal's scheme 1 prevails although GTK's setting still prefers light.
  EXPECT_EQ(Theme(), 0u);

  portal.Change(2);
  // Waits for value and notice together, and one change must give exactly one notice.
  EXPECT_TRUE(Pump([&] { return Theme() == 1u && Notices() == 1; })) << Theme() << " " << Notices();
  // Its bus goes before the portal does.
  presenter_.reset();
}

TEST_F(PresenterTest, ThePointerTakesTheShapeTheProgramSets) {
  HWND hwnd = Open(0, 0, 300, 200);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  GdkWindow* area = gtk_widget_get_window(ClientArea(hwnd));
  // A null cursor counts as not yet a hand, so the condition can be waited on from the start.
  const auto hand = [&] {
    GdkCursor* cursor = gdk_window_get_cursor(area);
    return cursor && gdk_cursor_get_cursor_type(cursor) == GDK_HAND2;
  };
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  EXPECT_TRUE(Pump(hand));
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // A window without a cursor of its own shows its parent's, so the arrow is set by taking the
  // hand away.
  EXPECT_TRUE(Pump([&] { return gdk_window_get_cursor(area) == nullptr; })) << "the desktop's arrow";
}

TEST_F(PresenterTest, DesktopFontChangesBecomeOneWmFontChange) {
  HWND hwnd = Open(0, 0, 300, 200);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd); }));
  const auto changes = [this] { return std::count(seen_.messages.begin(), seen_.messages.end(), WM_FONTCHANGE); };
  GtkSettings* settings = gtk_settings_get_default();
  gchar* font = nullptr;
  gint dpi = 0;
  // The present values, to be put back at the end; the string is a copy that the test has to free.
  g_object_get(settings, "gtk-font-name", &font, "gtk-xft-dpi", &dpi, nullptr);

  g_object_set(settings, "gtk-font-name", "Sans 13", nullptr);
  // GTK keeps this resolution in 1024ths of a dot per inch, so this is 110 DPI. Two settings have
  // now changed before the loops run, and the program should hear of them once.
  g_object_set(settings, "gtk-xft-dpi", 110 * 1024, nullptr);
  EXPECT_TRUE(Pump([&] { return changes() > 0; }));
  // Another pass after the first message, so that a second one still on its way would be counted.
  Pump([] { return false; }, std::chrono::milliseconds(0));
  EXPECT_EQ(changes(), 1);
  // The engine reads the desktop's interface font as the message font, its size in pixels at 96 DPI.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  EXPECT_EQ(std::wstring(metrics.lfMessageFont.lfFaceName), L"Sans");
  // 13 points at 96 DPI are 13 * 96 / 72 = 17.33 pixels, rounded to 17; the 110 DPI set above do
  // not enter. The minus sign is how Windows marks a character height rather than a cell height.
  EXPECT_EQ(metrics.lfMessageFont.lfHeight, -17);

  // Both settings go back in one call and again have to give a single message, the second in all.
  g_object_set(settings, "gtk-font-name", font, "gtk-xft-dpi", dpi, nullptr);
  EXPECT_TRUE(Pump([&] { return changes() == 2; }));
  g_free(font);
}

TEST_F(PresenterTest, AScaleChangeIsWmDpiChangedSuggestingTheSameLogicalRectangle) {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) GTEST_SKIP() << "the scale is forced through X11";
  HWND hwnd = Open(100, 80, 600, 400);
  ASSERT_TRUE(Pump([&] { return Mapped(hwnd) && AreaHasClientSize(hwnd); }));
  RECT client{};
  GetClientRect(hwnd, &client);

  // Doubles the scale under a window that is already open, as a change in the desktop's settings
  // would.
  gdk_x11_display_set_window_scale(display, 2);
  ASSERT_TRUE(Pump([&] { return !seen_.dpi_changes.empty(); }));
  // 96 DPI times the scale: 192 at 2, and 96 again when the scale goes back to 1.
  EXPECT_EQ(seen_.dpi_changes.back().first, 192u);
  const RECT suggested = seen_.dpi_changes.back().second;
  // Each edge is doubled, so the place doubles with the size: 100 becomes 200, and the right edge
  // 100 + 600 = 700 becomes 1400.
  EXPECT_EQ(suggested.left, 200);
  EXPECT_EQ(suggested.top, 160);
  EXPECT_EQ(suggested.right, 1400);
  EXPECT_EQ(suggested.bottom, 960);
  EXPECT_EQ(GetDpiForWindow(hwnd), 192u);
  // The monitors are read again, in physical pixels.
  ASSERT_FALSE(win32model::Monitors().empty());
  EXPECT_EQ(win32model::Monitors().front().dpi, 192u);
  EXPECT_EQ(win32model::Monitors().front().bounds.right, 1600);
  // The real window keeps its logical size.
  EXPECT_TRUE(Pump([&] { return gtk_widget_get_allocated_width(ClientArea(hwnd)) == client.right; }));

  // The display is shared by all tests of the process, so the scale has to go back; the rectangle
  // suggested on the way must be the first one again, with nothing lost to rounding.
  gdk_x11_display_set_window_scale(display, 1);
  ASSERT_TRUE(Pump([&] { return seen_.dpi_changes.size() == 2; }));
  EXPECT_EQ(seen_.dpi_changes.back().first, 96u);
  EXPECT_EQ(seen_.dpi_changes.back().second.left, 100);
  EXPECT_EQ(seen_.dpi_changes.back().second.right, 700);
}

TEST(PresenterMapping, SuggestedRectangleKeepsTheLogicalPlace) {
  struct Case {
    RECT rect;
    int from;
    int to;
    RECT expected;
  };
  // Every edge is multiplied by `to` and divided by `from`, the negative ones too: -1920 from 1 to
  // 3 gives -5760, as for a monitor left of the main one. The first two rows undo each other, and
  // an equal scale changes nothing.
  const Case cases[] = {
      {{100, 80, 700, 480}, 1, 2, {200, 160, 1400, 960}},
      {{200, 160, 1400, 960}, 2, 1, {100, 80, 700, 480}},
      {{-1920, 0, -960, 540}, 1, 3, {-5760, 0, -2880, 1620}},
      {{30, 30, 90, 90}, 3, 3, {30, 30, 90, 90}},
  };
  for (const Case& c : cases) {
    const RECT got = win32gtk::Rescaled(c.rect, c.from, c.to);
    EXPECT_TRUE(got.left == c.expected.left && got.top == c.expected.top && got.right == c.expected.right &&
                got.bottom == c.expected.bottom)
        << c.from << " to " << c.to << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST(PresenterMapping, ThemeValueFollowsThePortalThenGtk) {
  struct Case {
    std::optional<std::uint32_t> portal;
    bool prefers_dark;
    const char* theme;
    DWORD expected;  // 0 dark, 1 light
  };
  // The portal counts when it says 1, dark, or 2, light. Otherwise either GTK's dark preference or
  // a theme name ending in "-dark" or ":dark" gives 0; "darkness" merely contains the word and
  // stays light.
  const Case cases[] = {
      // The portal's preference wins.
      {1, false, "Adwaita", 0},
      {2, true, "Adwaita-dark", 1},
      // Without one (no preference, an unknown scheme, no portal), GTK's settings decide.
      {0, true, "Adwaita", 0},
      {0, false, "Adwaita", 1},
      {7, false, "Adwaita", 1},
      {std::nullopt, false, "Adwaita-dark", 0},
      {std::nullopt, false, "Yaru:dark", 0},
      {std::nullopt, false, "darkness", 1},
      {std::nullopt, false, "", 1},
  };
  for (const Case& c : cases) {
    // The 99 appears in the failure text alone and stands for a row without a portal.
    EXPECT_EQ(win32gtk::LightThemeValue(c.portal, c.prefers_dark, c.theme), c.expected)
        << c.portal.value_or(99) << " " << c.prefers_dark << " " << c.theme;
  }
}

}  // namespace

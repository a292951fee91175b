// What only the window model shows of its windows: its frame's pixels at each DPI, stacking, a presenter's
// frame, what a user does, placement across its monitors, what the observer hears. What the Win32 API
// alone shows is in window_api_test.cpp.
#include <memory>

#include "model_fixture.h"

namespace {

using namespace model_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- Geometry -------------------------------------------------------------------------------------

TEST_F(WindowModelTest, ClientAreaIsTheWindowLessAFrameScaledByDpi) {
  struct Case {
    DWORD style;
    UINT dpi;
    RECT client;
  };
  // Top makes an 800 x 600 window. At 96 DPI the frame takes 8 px from each side and the bottom
  // and 31 px from the top, so 800 - 16 = 784 and 600 - 39 = 561. A WS_POPUP has no frame to
  // scale, so its client area is the whole window at either DPI.
  const Case cases[] = {
      {WS_OVERLAPPEDWINDOW, 96, {0, 0, 784, 561}},
      {WS_OVERLAPPEDWINDOW, 144, {0, 0, 776, 541}},  // 12 px sides and bottom, 47 px caption
      {WS_POPUP, 96, {0, 0, 800, 600}},
      {WS_POPUP, 144, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    // The monitor has to be in place before Top, because the window takes its DPI from it.
    win32model::SetMonitors({MakeMonitor({0, 0, 1920, 1080}, 40, c.dpi)});
    const HWND hwnd = Top("w", c.style);
    EXPECT_EQ(Client(hwnd), c.client) << c.style << " at " << c.dpi;
    EXPECT_EQ(GetDpiForWindow(hwnd), c.dpi);
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowModelTest, ChildrenArePlacedInTheirParentsClientArea) {
  const HWND first = Top("first");
  const HWND second = Top("second", WS_POPUP, {300, 200, 700, 500});
  const HWND child = Child("child", first, {10, 20, 110, 70});
  // The parent's client area starts at (100 + 8, 100 + 31) on the screen, so the child's offset
  // (10, 20) lands at (118, 151), and its size stays 100 x 50.
  EXPECT_EQ(Rect(child), (RECT{118, 151, 218, 201}));
  EXPECT_EQ(GetParent(child), first);

  // SetParent returns the former parent. The child keeps its offset (10, 20), now counted from the
  // popup's corner (300, 200), as a popup has no frame: (310, 220).
  EXPECT_EQ(SetParent(child, second), first);
  EXPECT_EQ(Rect(child), (RECT{310, 220, 410, 270}));
  EXPECT_THAT(win32model::ChildrenOf(first), IsEmpty());
  EXPECT_THAT(win32model::ChildrenOf(second), ElementsAre(child));
  EXPECT_EQ(SetParent(second, child), nullptr);  // a window cannot go inside its own child
}

TEST_F(WindowModelTest, SetWindowPosRestacksSiblings) {
  const HWND parent = Top("P");
  const HWND a = Child("A", parent);
  const HWND b = Child("B", parent);
  const HWND c = Child("C", parent);
  struct Case {
    HWND hwnd;
    HWND after;
    std::vector<HWND> bottom_to_top;
  };
  // The cases build on each other: each starts from the order the one before it left, the first
  // from A, B, C in order of creation. The window named as `after` ends up directly above the
  // moved one, so {c, a} turns A, B, C into C, A, B.
  const Case cases[] = {
      {a, HWND_TOP, {b, c, a}},
      {a, b, {a, b, c}},  // just below B
      {c, a, {c, a, b}},
      {b, HWND_BOTTOM, {b, c, a}},
  };
  for (const Case& s : cases) {
    SetWindowPos(s.hwnd, s.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(win32model::ChildrenOf(parent), s.bottom_to_top);
  }
  // SWP_NOZORDER overrides the HWND_BOTTOM passed with it, so A stays on top.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(win32model::ChildrenOf(parent), (std::vector<HWND>{b, c, a}));
}

// A presenter's real frame replaces the model's: the rectangle stays the outer edge, the client area
// shrinks or grows inside it, and a window without a caption has no frame at all.
TEST_F(WindowModelTest, APresentersFrameInsetsDecideTheClientAreaOfACaptionedWindow) {
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Drops what creating the window recorded, so that the SIZE expected below can only come from
  // the new insets.
  Messages();
  win32model::SetFrameInsets(hwnd, win32model::FrameInsets{5, 51, 5, 5});
  EXPECT_EQ(Rect(hwnd), (RECT{100, 100, 900, 700}));
  // 800 - 5 - 5 = 790 and 600 - 51 - 5 = 544.
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 790, 544}));
  EXPECT_THAT(Messages({WM_SIZE}), ElementsAre("w:SIZE"));
  // The same insets again leave the client area as it was, so no second WM_SIZE may come.
  win32model::SetFrameInsets(hwnd, win32model::FrameInsets{5, 51, 5, 5});
  EXPECT_THAT(Messages({WM_SIZE}), IsEmpty());

  // Full screen and back: no frame without the caption, the same one again with it.
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_FRAMECHANGED | SWP_NOZORDER);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 1920, 1080}));
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  // The insets are not set again here: the window has to keep them while it is a popup and apply
  // them once the caption is back.
  SetWindowPos(hwnd, nullptr, 100, 100, 800, 600, SWP_FRAMECHANGED | SWP_NOZORDER);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 790, 544}));

  const HWND child = Child("c", hwnd);
  // A child without a caption ignores insets: its client area remains the full 100 x 50.
  win32model::SetFrameInsets(child, win32model::FrameInsets{1, 1, 1, 1});
  EXPECT_EQ(Client(child), (RECT{0, 0, 100, 50}));
}

TEST_F(WindowModelTest, MinimumTrackingSizeBoundsUserResize) {
  std::optional<POINT> minimum;
  // Reads `minimum` by reference, so each case changes the answer without a new hook. Returning
  // nullopt passes the message on to DefWindowProcW, and the size written here has to survive
  // that.
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    if (message == WM_GETMINMAXINFO && minimum) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = *minimum;
    return std::nullopt;
  };
  struct Case {
    std::optional<POINT> minimum;
    SIZE asked;
    RECT result;
  };
  // The top left corner stays at (100, 100), and width and height are bounded separately. Asked
  // for 10 x 500 with a minimum of 400 x 300, only the width is raised, giving 400 x 500 and the
  // corner (500, 600). The default minimum comes out as 136 x 39.
  const Case cases[] = {
      {std::nullopt, {10, 10}, {100, 100, 236, 139}},  // the default minimum
      {POINT{400, 300}, {10, 500}, {100, 100, 500, 600}},
      {POINT{400, 300}, {1000, 800}, {100, 100, 1100, 900}},
  };
  const HWND hwnd = Top("w");
  for (const Case& c : cases) {
    minimum = c.minimum;
    win32model::UserResize(hwnd, c.asked.cx, c.asked.cy);
    EXPECT_EQ(Rect(hwnd), c.result);
  }
}

TEST_F(WindowModelTest, UserMoveLetsTheProcedureAdjustTheRectangleWhileMoving) {
  const HWND hwnd = Top("w");
  recorder_.hook = [](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    if (message == WM_MOVING) {
      auto* r = reinterpret_cast<RECT*>(lparam);
      const LONG snapped = r->left / 50 * 50;
      // The right edge must move first, while r->left still holds the old value; the other way
      // round the difference would be 0 and the window would grow. Here 123 snaps to 100, and 923
      // - 23 = 900 keeps the width at 800.
      r->right -= r->left - snapped;
      r->left = snapped;
      return TRUE;
    }
    return std::nullopt;
  };
  Messages();
  win32model::UserMove(hwnd, 123, 40);
  // The size does not change, so no SIZE may appear between or after these two.
  EXPECT_THAT(Messages(), ElementsAre("w:MOVING", "w:MOVE"));
  EXPECT_EQ(Rect(hwnd), (RECT{100, 40, 900, 640}));
}

// --- Show states and placement --------------------------------------------------------------------

TEST_F(WindowModelTest, SetWindowPlacementAppliesTheNormalRectangleOnItsMonitor) {
  win32model::SetMonitors({MakeMonitor({0, 0, 1920, 1080}, 40, 96), MakeMonitor({1920, 0, 4480, 1440}, 60, 144)});
  const HWND hwnd = Top("w");
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  // Lies wholly on the second monitor, which decides where the window is maximized below.
  p.rcNormalPosition = RECT{2000, 100, 2800, 700};

  p.showCmd = SW_HIDE;
  EXPECT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // The rectangle is applied even though the window is hidden.
  EXPECT_EQ(Rect(hwnd), p.rcNormalPosition);

  p.showCmd = SW_SHOWMAXIMIZED;
  EXPECT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // Maximized, the window fills the second monitor less the 60 px kept free at its bottom: 1440 -
  // 60 = 1380.
  EXPECT_EQ(Rect(hwnd), (RECT{1920, 0, 4480, 1380}));
  EXPECT_EQ(GetDpiForWindow(hwnd), 144u);

  // As documented: Wine answers GetWindowPlacement whatever the length.
  p.length = sizeof(p) - 1;
  EXPECT_FALSE(GetWindowPlacement(hwnd, &p));
}

TEST_F(WindowModelTest, DesktopWindowManagerAttributesAreStoredWhenWellFormed) {
  const HWND hwnd = Top("w");
  const DWORD value = 0x00112233;
  const std::uint64_t wide = 1;
  struct Case {
    DWORD attribute;
    const void* data;
    DWORD size;
    HRESULT result;
  };
  const Case cases[] = {
      {DWMWA_USE_IMMERSIVE_DARK_MODE, &value, 4, S_OK},
      {DWMWA_BORDER_COLOR, &value, 4, S_OK},
      {DWMWA_CAPTION_COLOR, &value, 4, S_OK},
      {DWMWA_TEXT_COLOR, &value, 4, S_OK},
      {DWMWA_TEXT_COLOR, &wide, 8, E_INVALIDARG},
      {DWMWA_CAPTION_COLOR, nullptr, 4, E_INVALIDARG},
      {2, &value, 4, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // Read before the call, because a refused call must leave the stored value alone. The 8-byte
    // DWMWA_TEXT_COLOR case, for one, has to keep what the case before it stored.
    const std::optional<DWORD> before = win32model::DwmAttribute(hwnd, c.attribute);
    EXPECT_EQ(DwmSetWindowAttribute(hwnd, c.attribute, c.data, c.size), c.result) << c.attribute;
    EXPECT_EQ(win32model::DwmAttribute(hwnd, c.attribute), c.result == S_OK ? std::optional<DWORD>(value) : before)
        << c.attribute;
  }
  DestroyWindow(hwnd);
  // The data is well formed, so the error can only come from the destroyed window.
  EXPECT_EQ(DwmSetWindowAttribute(hwnd, DWMWA_TEXT_COLOR, &value, 4), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowModelTest, DpiChangeAndFontChangeReachTheWindows) {
  const HWND first = Top("first");
  const HWND second = Top("second");
  RECT seen{};
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    // lparam points to a rectangle that is good only during the message, so it is copied here
    // instead of being read from the recorded event later.
    if (message == WM_DPICHANGED) seen = *reinterpret_cast<const RECT*>(lparam);
    return std::nullopt;
  };
  Messages();
  const RECT suggested{100, 100, 1300, 1000};
  win32model::ChangeDpi(first, 144, suggested);
  // Received leaves the events in place, so Messages below still sees the whole sequence.
  const std::vector<Event> changed = Received(WM_DPICHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wparam, MAKEWPARAM(144, 144));
  EXPECT_EQ(seen, suggested);
  EXPECT_EQ(GetDpiForWindow(first), 144u);
  EXPECT_EQ(GetDpiForWindow(second), 96u);
  // The suggested rectangle is only offered to the procedure, and this hook does not apply it. The
  // window is still 800 x 600, less the frame at 144 DPI: 800 - 24 = 776 and 600 - 59 = 541.
  EXPECT_EQ(Client(first), (RECT{0, 0, 776, 541}));  // the frame grew with the DPI
  EXPECT_THAT(Messages(), ElementsAre("first:DPICHANGED", "first:SIZE", "first:MOVE"));

  win32model::ChangeFonts();
  EXPECT_THAT(Messages(), ElementsAre("first:FONTCHANGE", "second:FONTCHANGE"));
}

TEST_F(WindowModelTest, ObserverHearsOfEveryChangeAfterItHappened) {
  // Writes each call as a line of text. WindowDestroyed adds a note if the handle is still valid,
  // which makes the final check fail when the call comes too early. Repeated changes of one window
  // in a row count once, so the test does not depend on how many a single call causes.
  struct Log : win32model::ModelObserver {
    std::vector<std::string> seen;
    std::map<HWND, std::string>* labels;
    std::string L(HWND h) { return (*labels)[h]; }
    void WindowCreated(HWND h) override { seen.push_back("created " + L(h)); }
    void WindowDestroyed(HWND h) override {
      seen.push_back("destroyed " + L(h) + (IsWindow(h) ? " (still there)" : ""));
    }
    void WindowChanged(HWND h) override {
      if (seen.empty() || seen.back() != "changed " + L(h)) seen.push_back("changed " + L(h));
    }
    void Raised(HWND h, std::string_view) override { seen.push_back("raised " + L(h)); }
  } log;
  log.labels = &recorder_.labels;
  const HWND parent = Top("P");
  const HWND child = Child("C", parent);
  // Set after both windows exist, so the log holds no "created" lines.
  win32model::SetObserver(&log);
  SetWindowTextW(child, L"text");
  SetForegroundWindow(child);
  DestroyWindow(parent);
  // Bringing a child to the foreground raises its top-level window P, and destroying P reports the
  // child before the parent.
  EXPECT_THAT(log.seen, ElementsAre("changed C", "raised P", "destroyed C", "destroyed P"));
  EXPECT_FALSE(win32model::StateOf(parent).has_value());
}

}  // namespace

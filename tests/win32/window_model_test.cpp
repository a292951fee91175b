// The window model's windows as the host relies on them: message order, geometry, show states and
// placement, the minimum tracking size, activation and focus, what the observer hears.
#include <climits>
#include <memory>

#include "model_fixture.h"

namespace {

using namespace model_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- Creation and destruction ---------------------------------------------------------------------

TEST_F(WindowModelTest, CreationSendsMessagesInWindowsOrderAndUserDataFromNcCreateStays) {
  recorder_.hook = [](HWND hwnd, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return std::nullopt;
  };
  int object = 0;
  const HWND hwnd = CreateWindowExW(0, kClass, L"Tesse", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 600, nullptr,
                                    nullptr, nullptr, &object);
  ASSERT_NE(hwnd, nullptr);
  const std::vector<Event> events = recorder_.events;
  EXPECT_THAT(Messages(),
              ElementsAre("GETMINMAXINFO", "NCCREATE", "CREATE", "SIZE", "MOVE", "SHOWWINDOW", "ACTIVATE", "SETFOCUS"));
  const auto object_pointer = reinterpret_cast<LONG_PTR>(&object);
  EXPECT_EQ(events[0].user_data, 0);
  for (std::size_t i = 2; i < events.size(); ++i) EXPECT_EQ(events[i].user_data, object_pointer) << i;
  EXPECT_EQ(events[3].wparam, SIZE_RESTORED);
  EXPECT_EQ(events[3].lparam, MAKELPARAM(784, 561));  // 800 x 600 less the frame
  EXPECT_EQ(events[4].lparam, MAKELPARAM(108, 131));  // the client area's corner on the screen
  EXPECT_EQ(events[6].wparam, WA_ACTIVE);
  wchar_t title[16];
  EXPECT_EQ(GetWindowTextW(hwnd, title, 16), 5);
  EXPECT_STREQ(title, L"Tesse");
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
}

TEST_F(WindowModelTest, ProcedureCanRefuseCreation) {
  struct Case {
    UINT refused_at;
    LRESULT answer;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {"GETMINMAXINFO", "NCCREATE", "NCDESTROY"}},
      {WM_CREATE, -1, {"GETMINMAXINFO", "NCCREATE", "CREATE", "DESTROY", "NCDESTROY"}},
  };
  for (const Case& c : cases) {
    recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == c.refused_at) return c.answer;
      return std::nullopt;
    };
    EXPECT_EQ(Top("refused"), nullptr) << Name(c.refused_at);
    EXPECT_EQ(Messages(), c.messages) << Name(c.refused_at);
    EXPECT_THAT(win32model::TopLevelWindows(), IsEmpty());
  }
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}

TEST_F(WindowModelTest, ClassesAreUniqueAndStayWhileTheyHaveWindows) {
  WNDCLASSW again{};
  again.lpfnWndProc = RecordingProc;
  again.lpszClassName = L"modeltestwindow";  // class names ignore case
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);

  const HWND hwnd = Top("w");
  EXPECT_FALSE(UnregisterClassW(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}

TEST_F(WindowModelTest, CloseDestroysThroughDefWindowProcAndLeavesAStaleHandle) {
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Messages();
  win32model::UserClose(hwnd);
  EXPECT_THAT(Messages(), ElementsAre("w:CLOSE", "w:ACTIVATE", "w:KILLFOCUS", "w:DESTROY", "w:NCDESTROY"));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);

  SetLastError(0);
  EXPECT_FALSE(SetWindowTextW(hwnd, L"late"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 0, 0));
  EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 0u);
  // A new window never gets the old handle back.
  EXPECT_NE(Top("next"), hwnd);
}

TEST_F(WindowModelTest, DestroyReachesParentFirstThenChildrenAndFreesChildrenFirst) {
  const HWND parent = Top("P");
  const HWND a = Child("A", parent);
  Child("A1", a);
  Child("B", parent);  // above A
  Messages();
  DestroyWindow(parent);
  EXPECT_THAT(Messages({WM_DESTROY, WM_NCDESTROY}),
              ElementsAre("P:DESTROY", "B:DESTROY", "A:DESTROY", "A1:DESTROY", "B:NCDESTROY", "A1:NCDESTROY",
                          "A:NCDESTROY", "P:NCDESTROY"));
  EXPECT_THAT(win32model::TopLevelWindows(), IsEmpty());
}

TEST_F(WindowModelTest, DestroyDropsTheWindowsTimersAndPostedMessages) {
  const HWND keep = Top("keep");
  const HWND gone = Top("gone");
  SetTimer(gone, 1, 100, nullptr);
  PostMessageW(gone, WM_APP, 0, 0);
  PostMessageW(keep, WM_APP, 0, 0);
  DestroyWindow(gone);
  Messages();
  win32model::AdvanceTo(1000 * kMs);
  EXPECT_THAT(Messages(), ElementsAre("keep:APP"));
}

// --- Geometry -------------------------------------------------------------------------------------

TEST_F(WindowModelTest, ClientAreaIsTheWindowLessAFrameScaledByDpi) {
  struct Case {
    DWORD style;
    UINT dpi;
    RECT client;
  };
  const Case cases[] = {
      {WS_OVERLAPPEDWINDOW, 96, {0, 0, 784, 561}},
      {WS_OVERLAPPEDWINDOW, 144, {0, 0, 776, 541}},  // 12 px sides and bottom, 47 px caption
      {WS_POPUP, 96, {0, 0, 800, 600}},
      {WS_POPUP, 144, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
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
  EXPECT_EQ(Rect(child), (RECT{118, 151, 218, 201}));
  EXPECT_EQ(GetParent(child), first);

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
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(win32model::ChildrenOf(parent), (std::vector<HWND>{b, c, a}));
}

TEST_F(WindowModelTest, StyleChangeReachesTheFrameAtFrameChanged) {
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Messages();
  EXPECT_EQ(static_cast<DWORD>(SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE))),
            WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 784, 561}));
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 800, 600}));
  const std::vector<Event> sizes = Received(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lparam, MAKELPARAM(800, 600));
}

// A presenter's real frame replaces the model's: the rectangle stays the outer edge, the client area
// shrinks or grows inside it, and a window without a caption has no frame at all.
TEST_F(WindowModelTest, APresentersFrameInsetsDecideTheClientAreaOfACaptionedWindow) {
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Messages();
  win32model::SetFrameInsets(hwnd, win32model::FrameInsets{5, 51, 5, 5});
  EXPECT_EQ(Rect(hwnd), (RECT{100, 100, 900, 700}));
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 790, 544}));
  EXPECT_THAT(Messages({WM_SIZE}), ElementsAre("w:SIZE"));
  win32model::SetFrameInsets(hwnd, win32model::FrameInsets{5, 51, 5, 5});
  EXPECT_THAT(Messages({WM_SIZE}), IsEmpty());

  // Full screen and back: no frame without the caption, the same one again with it.
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
  SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_FRAMECHANGED | SWP_NOZORDER);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 1920, 1080}));
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  SetWindowPos(hwnd, nullptr, 100, 100, 800, 600, SWP_FRAMECHANGED | SWP_NOZORDER);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 790, 544}));

  const HWND child = Child("c", hwnd);
  win32model::SetFrameInsets(child, win32model::FrameInsets{1, 1, 1, 1});
  EXPECT_EQ(Client(child), (RECT{0, 0, 100, 50}));
}

TEST_F(WindowModelTest, MinimumTrackingSizeBoundsUserResize) {
  std::optional<POINT> minimum;
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    if (message == WM_GETMINMAXINFO && minimum) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = *minimum;
    return std::nullopt;
  };
  struct Case {
    std::optional<POINT> minimum;
    SIZE asked;
    RECT result;
  };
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
      r->right -= r->left - snapped;
      r->left = snapped;
      return TRUE;
    }
    return std::nullopt;
  };
  Messages();
  win32model::UserMove(hwnd, 123, 40);
  EXPECT_THAT(Messages(), ElementsAre("w:MOVING", "w:MOVE"));
  EXPECT_EQ(Rect(hwnd), (RECT{100, 40, 900, 640}));
}

// --- Show states and placement --------------------------------------------------------------------

TEST_F(WindowModelTest, MaximizeFillsTheWorkAreaAndMinimizeRemembersIt) {
  const RECT normal{100, 100, 900, 700};
  const HWND hwnd = Top("w");
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL));
  EXPECT_TRUE(ShowWindow(hwnd, SW_SHOWMAXIMIZED));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_EQ(Rect(hwnd), (RECT{0, 0, 1920, 1040}));
  EXPECT_EQ(Received(WM_SIZE).back().wparam, SIZE_MAXIMIZED);
  WINDOWPLACEMENT p = Placement(hwnd);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(p.flags, 0u);
  EXPECT_EQ(p.rcNormalPosition, normal);

  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_EQ(Received(WM_SIZE).back().wparam, SIZE_MINIMIZED);
  const WINDOWPLACEMENT minimized = Placement(hwnd);
  EXPECT_EQ(minimized.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(minimized.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_EQ(minimized.rcNormalPosition, normal);

  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(IsZoomed(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(Rect(hwnd), normal);

  // The saved placement brings a new window back to the same state.
  const HWND restored = Top("restored", WS_OVERLAPPEDWINDOW, {0, 0, 300, 200});
  EXPECT_TRUE(SetWindowPlacement(restored, &minimized));
  p = Placement(restored);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  EXPECT_EQ(p.flags, WPF_RESTORETOMAXIMIZED);
  EXPECT_EQ(p.rcNormalPosition, normal);
  ShowWindow(restored, SW_RESTORE);
  EXPECT_EQ(Rect(restored), (RECT{0, 0, 1920, 1040}));
}

TEST_F(WindowModelTest, SetWindowPlacementAppliesTheNormalRectangleOnItsMonitor) {
  win32model::SetMonitors({MakeMonitor({0, 0, 1920, 1080}, 40, 96), MakeMonitor({1920, 0, 4480, 1440}, 60, 144)});
  const HWND hwnd = Top("w");
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  p.rcNormalPosition = RECT{2000, 100, 2800, 700};

  p.showCmd = SW_HIDE;
  EXPECT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(Rect(hwnd), p.rcNormalPosition);

  p.showCmd = SW_SHOWMAXIMIZED;
  EXPECT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(Rect(hwnd), (RECT{1920, 0, 4480, 1380}));
  EXPECT_EQ(GetDpiForWindow(hwnd), 144u);

  p.length = sizeof(p) - 1;
  SetLastError(0);
  EXPECT_FALSE(SetWindowPlacement(hwnd, &p));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetWindowPlacement(hwnd, &p));
}

TEST_F(WindowModelTest, ActivationAndFocusMoveBetweenWindows) {
  const HWND first = Top("first", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND child = Child("child", first);
  Messages();
  const HWND second = Top("second", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const std::vector<Event> activations = Received(WM_ACTIVATE);
  EXPECT_THAT(
      Messages({WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
      ElementsAre("second:SHOWWINDOW", "first:ACTIVATE", "second:ACTIVATE", "first:KILLFOCUS", "second:SETFOCUS"));
  EXPECT_EQ(LOWORD(activations[0].wparam), WA_INACTIVE);
  EXPECT_EQ(activations[0].lparam, reinterpret_cast<LPARAM>(second));
  EXPECT_EQ(LOWORD(activations[1].wparam), WA_ACTIVE);
  EXPECT_EQ(GetForegroundWindow(), second);

  // Focusing a window of an inactive top-level window activates that one first.
  EXPECT_EQ(SetFocus(child), second);
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_EQ(GetFocus(), child);
  EXPECT_THAT(Messages({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              ElementsAre("second:ACTIVATE", "first:ACTIVATE", "second:KILLFOCUS", "first:SETFOCUS", "first:KILLFOCUS",
                          "child:SETFOCUS"));
  // Hiding the active window hands activation on.
  ShowWindow(first, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), second);
}

TEST_F(WindowModelTest, WindowTextTruncatesLikeWindows) {
  const HWND hwnd = Top("w");
  EXPECT_TRUE(SetWindowTextW(hwnd, L"Quenlore"));
  EXPECT_EQ(Received(WM_SETTEXT).size(), 1u);
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 8);
  struct Case {
    int max_count;
    int copied;
    std::wstring text;
  };
  const Case cases[] = {{0, 0, L"#"}, {1, 0, L""}, {5, 4, L"Quen"}, {9, 8, L"Quenlore"}, {64, 8, L"Quenlore"}};
  for (const Case& c : cases) {
    wchar_t buffer[64] = L"#";
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, c.max_count), c.copied) << c.max_count;
    EXPECT_EQ(std::wstring(buffer), c.text) << c.max_count;
  }
}

TEST_F(WindowModelTest, FindWindowFindsLocalTopLevelWindowsByClassAndTitle) {
  const HWND hidden = Top("w");
  SetWindowTextW(hidden, L"Quenlore Tesse");
  const HWND child = Child("child", hidden);
  SetWindowTextW(child, L"inside");
  EXPECT_EQ(FindWindowW(L"MODELTESTWINDOW", nullptr), hidden);
  EXPECT_EQ(FindWindowW(kClass, L"Quenlore Tesse"), hidden);
  EXPECT_EQ(FindWindowW(kClass, L"inside"), nullptr);
  DestroyWindow(hidden);
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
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
    const std::optional<DWORD> before = win32model::DwmAttribute(hwnd, c.attribute);
    EXPECT_EQ(DwmSetWindowAttribute(hwnd, c.attribute, c.data, c.size), c.result) << c.attribute;
    EXPECT_EQ(win32model::DwmAttribute(hwnd, c.attribute), c.result == S_OK ? std::optional<DWORD>(value) : before)
        << c.attribute;
  }
  DestroyWindow(hwnd);
  EXPECT_EQ(DwmSetWindowAttribute(hwnd, DWMWA_TEXT_COLOR, &value, 4), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowModelTest, DpiChangeAndFontChangeReachTheWindows) {
  const HWND first = Top("first");
  const HWND second = Top("second");
  RECT seen{};
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    if (message == WM_DPICHANGED) seen = *reinterpret_cast<const RECT*>(lparam);
    return std::nullopt;
  };
  Messages();
  const RECT suggested{100, 100, 1300, 1000};
  win32model::ChangeDpi(first, 144, suggested);
  const std::vector<Event> changed = Received(WM_DPICHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wparam, MAKEWPARAM(144, 144));
  EXPECT_EQ(seen, suggested);
  EXPECT_EQ(GetDpiForWindow(first), 144u);
  EXPECT_EQ(GetDpiForWindow(second), 96u);
  EXPECT_EQ(Client(first), (RECT{0, 0, 776, 541}));  // the frame grew with the DPI
  EXPECT_THAT(Messages(), ElementsAre("first:DPICHANGED", "first:SIZE", "first:MOVE"));

  win32model::ChangeFonts();
  EXPECT_THAT(Messages(), ElementsAre("first:FONTCHANGE", "second:FONTCHANGE"));
}

TEST_F(WindowModelTest, ObserverHearsOfEveryChangeAfterItHappened) {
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
    void Raised(HWND h) override { seen.push_back("raised " + L(h)); }
  } log;
  log.labels = &recorder_.labels;
  const HWND parent = Top("P");
  const HWND child = Child("C", parent);
  win32model::SetObserver(&log);
  SetWindowTextW(child, L"text");
  SetForegroundWindow(child);
  DestroyWindow(parent);
  EXPECT_THAT(log.seen, ElementsAre("changed C", "raised P", "destroyed C", "destroyed P"));
  EXPECT_FALSE(win32model::StateOf(parent).has_value());
}

}  // namespace

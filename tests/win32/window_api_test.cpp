// Windows, messages and timers as the Win32 API alone shows them. The same tests run on the window model
// and, built for Windows, on a real user32: what passes on both is how the model stands for the platform.
// Frames are the system's: sizes follow AdjustWindowRectEx, never the model's pixels.
#include <climits>

#include "window_fixture.h"

namespace {

using namespace window_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using WindowApiTest = WindowTest;

// The frame's thickness on each side, as a rectangle around an empty client area at the origin.
RECT FrameOf(DWORD style) {
  // An empty client area grows outwards to the window's rectangle, so left and top come back
  // negative or zero and are negated. A result of (-8, -31, 8, 8) would give the thicknesses 8,
  // 31, 8 and 8.
  RECT r{0, 0, 0, 0};
  EXPECT_TRUE(AdjustWindowRectEx(&r, style, FALSE, 0));
  return RECT{-r.left, -r.top, r.right, r.bottom};
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the caller has filled in the structure's size.
  info.cbSize = sizeof(info);
  EXPECT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
  return info.rcWork;
}

// --- Creation and destruction ---------------------------------------------------------------------

TEST_F(WindowApiTest, CreationSendsMessagesInWindowsOrderAndUserDataFromNcCreateStays) {
  // Stores the creation parameter as a program's window procedure would. Returning nullopt leaves
  // the message to its usual handling.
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
  // Copied before Messages() is called, since the recorded events do not outlast that call.
  const std::vector<Event> events = recorder_.events;
  EXPECT_THAT(Messages(),
              ElementsAre("GETMINMAXINFO", "NCCREATE", "CREATE", "SHOWWINDOW", "ACTIVATE", "SETFOCUS", "SIZE", "MOVE"));
  ASSERT_EQ(events.size(), 8u);
  const auto object_pointer = reinterpret_cast<LONG_PTR>(&object);
  EXPECT_EQ(events[0].user_data, 0);
  // The check starts at index 2: GETMINMAXINFO comes before the value is set, and NCCREATE is the
  // message during which it is set.
  for (std::size_t i = 2; i < events.size(); ++i) EXPECT_EQ(events[i].user_data, object_pointer) << i;
  const RECT frame = FrameOf(WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(events[4].wparam, WA_ACTIVE);
  EXPECT_EQ(events[6].wparam, SIZE_RESTORED);
  // WM_SIZE carries the client area, so the frame's thickness is taken off the 800 by 600 asked
  // for.
  EXPECT_EQ(events[6].lparam, MAKELPARAM(800 - frame.left - frame.right, 600 - frame.top - frame.bottom));
  EXPECT_EQ(events[7].lparam, MAKELPARAM(100 + frame.left, 100 + frame.top));  // the client area's corner
  wchar_t title[16];
  EXPECT_EQ(GetWindowTextW(hwnd, title, 16), 5);
  EXPECT_STREQ(title, L"Tesse");
  EXPECT_EQ(GetForegroundWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
}

// Whether a refused WM_CREATE is followed by WM_DESTROY is left out: the model sends it, as DestroyWindow
// would; Wine sends none, and the documentation only says that the window is destroyed.
TEST_F(WindowApiTest, ProcedureCanRefuseCreation) {
  // The refusing answer differs by message: FALSE for WM_NCCREATE, -1 for WM_CREATE.
  struct Case {
    UINT refused_at;
    LRESULT answer;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {"GETMINMAXINFO", "NCCREATE", "NCDESTROY"}},
      {WM_CREATE, -1, {"GETMINMAXINFO", "NCCREATE", "CREATE", "NCDESTROY"}},
  };
  for (const Case& c : cases) {
    recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == c.refused_at) return c.answer;
      return std::nullopt;
    };
    EXPECT_EQ(Top("refused"), nullptr) << Name(c.refused_at);
    EXPECT_EQ(Messages({WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_NCDESTROY}), c.messages) << Name(c.refused_at);
    EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
  }
  // A class can be unregistered only when it has no windows, so this also shows that the refused
  // ones are truly gone.
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}

TEST_F(WindowApiTest, ClassesAreUniqueAndStayWhileTheyHaveWindows) {
  WNDCLASSW again{};
  again.lpfnWndProc = RecordingProc;
  again.lpszClassName = L"modeltestwindow";  // class names ignore case
  // The failure depends on the fixture having registered the class already under its other
  // spelling.
  EXPECT_EQ(RegisterClassW(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);

  const HWND hwnd = Top("w");
  EXPECT_FALSE(UnregisterClassW(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  // Once its last window is destroyed, the class can be unregistered, as the next line checks.
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassW(kClass, nullptr));
}

TEST_F(WindowApiTest, CloseDestroysThroughDefWindowProcAndLeavesAStaleHandle) {
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Drops what creation recorded, so that the list below begins at CLOSE.
  Messages();
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  // The window loses activation and focus before WM_DESTROY, while its handle is still valid.
  EXPECT_THAT(Messages(), ElementsAre("w:CLOSE", "w:ACTIVATE", "w:KILLFOCUS", "w:DESTROY", "w:NCDESTROY"));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_NE(GetForegroundWindow(), hwnd);
  EXPECT_EQ(GetFocus(), nullptr);

  SetLastError(0);
  EXPECT_FALSE(SetWindowTextW(hwnd, L"late"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageW(hwnd, WM_APP, 0, 0));
  // Zero is SetTimer's sign of failure; on success it returns a nonzero value.
  EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 0u);
  // A new window never gets the old handle back.
  EXPECT_NE(Top("next"), hwnd);
}

// WM_DESTROY travels from the parent down, so a parent can still reach its children while handling
// it. WM_NCDESTROY comes back from the innermost child up, which makes the parent's the last
// message of the whole tree.
TEST_F(WindowApiTest, DestroyReachesParentFirstThenChildrenAndFreesChildrenFirst) {
  const HWND parent = Top("P");
  const HWND a = Child("A", parent);
  Child("A1", a);
  Messages();
  DestroyWindow(parent);
  EXPECT_THAT(Messages({WM_DESTROY, WM_NCDESTROY}),
              ElementsAre("P:DESTROY", "A:DESTROY", "A1:DESTROY", "A1:NCDESTROY", "A:NCDESTROY", "P:NCDESTROY"));
  EXPECT_FALSE(IsWindow(a));
}

// The message to `keep` proves that the pump did deliver, so silence from `gone` means its timer
// and message were dropped. The 100 ms are enough for three periods of the 30 ms timer.
TEST_F(WindowApiTest, DestroyDropsTheWindowsTimersAndPostedMessages) {
  const HWND keep = Top("keep");
  const HWND gone = Top("gone");
  SetTimer(gone, 1, 30, nullptr);
  PostMessageW(gone, WM_APP, 0, 0);
  PostMessageW(keep, WM_APP, 0, 0);
  DestroyWindow(gone);
  Messages();
  clock::Pump(100 * kMs);
  EXPECT_THAT(Messages(), ElementsAre("keep:APP"));
}

// --- Geometry -------------------------------------------------------------------------------------

TEST_F(WindowApiTest, ClientAreaIsTheWindowLessTheFrameOfItsStyle) {
  const DWORD styles[] = {WS_OVERLAPPEDWINDOW, WS_POPUP | WS_THICKFRAME, WS_POPUP};
  for (const DWORD style : styles) {
    const RECT frame = FrameOf(style);
    // The edges are chosen so that the client area comes out the same for every style: 740 - 100 =
    // 640 wide and 580 - 100 = 480 high, with the frame added on top.
    const HWND hwnd = Top("w", style, {100, 100, 740 + frame.left + frame.right, 580 + frame.top + frame.bottom});
    EXPECT_EQ(Client(hwnd), (RECT{0, 0, 640, 480})) << std::hex << style;
    DestroyWindow(hwnd);
  }
}

// Setting the style alone leaves the client area as it was; it is worked out again at
// SWP_FRAMECHANGED. A bare popup has no frame, so the client area then fills the whole 800 by 600
// window.
TEST_F(WindowApiTest, StyleChangeReachesTheFrameAtFrameChanged) {
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const RECT framed_client = Client(hwnd);
  Messages();
  // Windows adds WS_CLIPSIBLINGS to every top-level window.
  EXPECT_EQ(static_cast<DWORD>(SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE))),
            WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS);
  EXPECT_EQ(Client(hwnd), framed_client);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 800, 600}));
  const std::vector<Event> sizes = Received(WM_SIZE);
  // A single WM_SIZE shows that the style change itself sent none.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lparam, MAKELPARAM(800, 600));
}

// DefWindowProc bounds every new size of a top-level window by WM_GETMINMAXINFO, whoever asks for it;
// a child window has no minimum.
TEST_F(WindowApiTest, MinimumTrackingSizeBoundsCreationAndEveryResize) {
  // Only the minimum is changed; the message then goes on to its default handling.
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
    if (message == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{400, 300};
    return std::nullopt;
  };
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW, {100, 100, 200, 700});
  // The width asked for, 200, is raised to 400, which puts the right edge at 500. The height of
  // 600 is above the minimum and stays.
  EXPECT_EQ(Rect(hwnd), (RECT{100, 100, 500, 700}));
  struct Case {
    SIZE asked;
    RECT result;
  };
  // The sizes fall short in width, in height and in neither. For 10 by 500 the width becomes 400,
  // so the right edge is 100 + 400 = 500 and the bottom 100 + 500 = 600.
  const Case cases[] = {
      {{10, 500}, {100, 100, 500, 600}},
      {{1000, 200}, {100, 100, 1100, 400}},
      {{1000, 800}, {100, 100, 1100, 900}},
  };
  for (const Case& c : cases) {
    SetWindowPos(hwnd, nullptr, 0, 0, c.asked.cx, c.asked.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Rect(hwnd), c.result) << c.asked.cx << "x" << c.asked.cy;
  }
  MoveWindow(hwnd, 50, 60, 20, 20, FALSE);
  // The position is taken as asked and only the size is raised: 50 + 400 = 450 and 60 + 300 = 360.
  EXPECT_EQ(Rect(hwnd), (RECT{50, 60, 450, 360}));

  const HWND child = Child("c", hwnd);
  // The hook answers for any window, so the child keeping its 20 by 20 shows that the limit is not
  // applied to it.
  MoveWindow(child, 0, 0, 20, 20, FALSE);
  EXPECT_EQ(Client(child), (RECT{0, 0, 20, 20}));
}

// --- Show states and placement --------------------------------------------------------------------

// Windows lets a maximized window's borders hang past the work area (its rectangle is the work area grown by
// the sizing border); the model's is the work area itself. Both cover it.
bool Covers(const RECT& outer, const RECT& inner) {
  // Edges that coincide count as covered, which the model's maximized window needs.
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

TEST_F(WindowApiTest, MaximizeCoversTheWorkAreaAndMinimizeRemembersIt) {
  const RECT normal{100, 100, 900, 700};
  const HWND hwnd = Top("w");
  // ShowWindow tells whether the window was visible before, not whether the call worked: false for
  // the hidden new window, true from then on.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNORMAL));
  EXPECT_TRUE(ShowWindow(hwnd, SW_SHOWMAXIMIZED));
  EXPECT_TRUE(IsZoomed(hwnd));
  const RECT work = WorkAreaOf(hwnd);
  const RECT maximized = Rect(hwnd);
  EXPECT_TRUE(Covers(maximized, work)) << ::testing::PrintToString(maximized);
  EXPECT_EQ(Received(WM_SIZE).back().wparam, SIZE_MAXIMIZED);
  WINDOWPLACEMENT p = Placement(hwnd);
  EXPECT_EQ(p.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  EXPECT_EQ(p.flags, 0u);
  // While the window is maximized its placement still holds the normal rectangle, which the second
  // restore goes back to.
  EXPECT_EQ(p.rcNormalPosition, normal);

  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_EQ(Received(WM_SIZE).back().wparam, SIZE_MINIMIZED);
  const WINDOWPLACEMENT minimized = Placement(hwnd);
  EXPECT_EQ(minimized.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // The flag records that the window was maximized when it was minimized. The first SW_RESTORE
  // below therefore leads to the maximized state and the second to the normal rectangle.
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
  EXPECT_EQ(Rect(restored), maximized);
}

TEST_F(WindowApiTest, SetWindowPlacementAppliesTheNormalRectangleAndChecksTheLength) {
  const HWND hwnd = Top("w");
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  p.rcNormalPosition = RECT{200, 150, 1000, 750};
  // The normal rectangle must take effect even when the same call hides the window.
  p.showCmd = SW_HIDE;
  EXPECT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(Rect(hwnd), p.rcNormalPosition);

  // One byte short of the real size: the length is checked and a wrong one is refused.
  p.length = sizeof(p) - 1;
  SetLastError(0);
  EXPECT_FALSE(SetWindowPlacement(hwnd, &p));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowApiTest, ActivationAndFocusMoveBetweenWindows) {
  const HWND first = Top("first", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND child = Child("child", first);
  Messages();
  const HWND second = Top("second", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Taken before the Messages call below, which would leave nothing to read.
  const std::vector<Event> activations = Received(WM_ACTIVATE);
  // The old window hears of its deactivation before the new one is activated, and the focus moves
  // only after both.
  EXPECT_THAT(
      Messages({WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
      ElementsAre("second:SHOWWINDOW", "first:ACTIVATE", "second:ACTIVATE", "first:KILLFOCUS", "second:SETFOCUS"));
  ASSERT_EQ(activations.size(), 2u);
  // The state is in the low word alone; the high word tells whether the window is minimized.
  // lParam names the other window of the exchange.
  EXPECT_EQ(LOWORD(activations[0].wparam), WA_INACTIVE);
  EXPECT_EQ(activations[0].lparam, reinterpret_cast<LPARAM>(second));
  EXPECT_EQ(LOWORD(activations[1].wparam), WA_ACTIVE);
  EXPECT_EQ(GetForegroundWindow(), second);

  // Focusing a window of an inactive top-level window activates that one first. (What SetFocus answers
  // is left out: under Wine the X server's focus events move the focus behind the program's back.)
  SetFocus(child);
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_EQ(GetFocus(), child);
  // The focus passes through `first` on its way: activating that window gives it the focus, and
  // then SetFocus moves it on to the child.
  EXPECT_THAT(Messages({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              ElementsAre("second:ACTIVATE", "first:ACTIVATE", "second:KILLFOCUS", "first:SETFOCUS", "first:KILLFOCUS",
                          "child:SETFOCUS"));
  // Hiding the active window hands activation on.
  ShowWindow(first, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), second);
}

// The count passed in includes the terminator while the count returned does not: a limit of 5
// copies the 4 characters "Quen". A limit of 1 leaves room for the terminator only.
TEST_F(WindowApiTest, WindowTextTruncatesLikeWindows) {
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
    // The "#" shows whether the buffer was touched: it must survive a limit of 0 and give way to
    // an empty string at 1.
    wchar_t buffer[64] = L"#";
    EXPECT_EQ(GetWindowTextW(hwnd, buffer, c.max_count), c.copied) << c.max_count;
    EXPECT_EQ(std::wstring(buffer), c.text) << c.max_count;
  }
}

// Hidden windows are found too, and the class name is matched without regard to case. A child's
// title is not found, since the search covers top-level windows only.
TEST_F(WindowApiTest, FindWindowFindsTopLevelWindowsByClassAndTitle) {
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

// --- Messages and timers --------------------------------------------------------------------------

// Real timers come late, never early (but for the clock's tick): bounds here are the period's.
TEST_F(WindowApiTest, TimerIsReplacedKilledAndNeverFasterThanTenMilliseconds) {
  const HWND hwnd = Top("w");
  // Gives the timer messages as times since `since` and empties the record, so that a later phase
  // does not count the ticks of an earlier one.
  const auto ticks = [&](Micros since) {
    std::vector<Micros> times;
    for (const Event& e : Received(WM_TIMER)) times.push_back(e.time - since);
    recorder_.events.clear();
    return times;
  };
  Micros start = clock::Now();
  EXPECT_EQ(SetTimer(hwnd, 1, 30, nullptr), 1u);
  clock::Pump(100 * kMs);
  std::vector<Micros> times = ticks(start);
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times[0], 30 * kMs - clock::kTimerSlack);
  // An upper limit from the time that really passed: 100 ms at a period of 30 gives 100 / 30 = 3
  // in whole numbers, plus one.
  EXPECT_LE(times.size(), static_cast<std::size_t>((clock::Now() - start) / (30 * kMs) + 1));

  EXPECT_EQ(SetTimer(hwnd, 1, 10'000, nullptr), 1u);  // the same id: replaced
  clock::Pump(80 * kMs);
  // Had the old 30 ms timer lived on beside the new one, ticks would show within these 80 ms.
  EXPECT_THAT(ticks(start), IsEmpty());
  EXPECT_TRUE(KillTimer(hwnd, 1));
  // The second call finds no timer with this id and says so.
  EXPECT_FALSE(KillTimer(hwnd, 1));

  start = clock::Now();
  SetTimer(hwnd, 2, 1, nullptr);
  clock::Pump(50 * kMs);
  times = ticks(start);
  ASSERT_FALSE(times.empty());
  // A period of 1 ms is raised to 10, so 50 ms allow at most 50 / 10 + 1 = 6 ticks; an unraised
  // one could bring about fifty.
  EXPECT_LE(times.size(), static_cast<std::size_t>((clock::Now() - start) / (10 * kMs) + 1));
}

// Missed periods are not queued up: five of them leave one WM_TIMER. It also waits behind the
// posted message, although it was due before that message was posted.
TEST_F(WindowApiTest, LateTimerComesOnceAndOnlyWhenNothingIsPosted) {
  const HWND hwnd = Top("w");
  SetTimer(hwnd, 1, 20, nullptr);
  clock::Stall(100 * kMs);  // the thread was busy for five periods
  PostMessageW(hwnd, WM_APP, 0, 0);
  MSG msg{};
  std::vector<std::string> got;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(Name(msg.message));
  EXPECT_THAT(got, ElementsAre("APP", "TIMER"));
}

// Global because a timer procedure is a plain function pointer and has no way to carry a test's
// own state.
std::vector<UINT_PTR> g_ticks;  // the ids the timer procedure was called with

void CALLBACK RecordingTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) g_ticks.push_back(id);
}

TEST_F(WindowApiTest, ThreadTimerCallsItsProcedureThroughDispatch) {
  // The list outlives a single run of the test, so a repeated run would otherwise see old ids.
  g_ticks.clear();
  const Micros start = clock::Now();
  // Without a window the system picks the id, so the returned value must be used from here on.
  const UINT_PTR id = SetTimer(nullptr, 0, 50, RecordingTimerProc);
  ASSERT_NE(id, 0u);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, id);
  EXPECT_GE(clock::Now() - start, 50 * kMs - clock::kTimerSlack);
  // GetMessageW only fetches the message; the timer procedure runs here, inside the dispatch.
  DispatchMessageW(&msg);
  // The pump dispatches the next one itself. In real time a loaded machine may deliver it late.
  for (Micros pumped = 0; g_ticks.size() < 2 && pumped < 2000 * kMs; pumped += 70 * kMs) clock::Pump(70 * kMs);
  EXPECT_GE(g_ticks.size(), 2u);
  EXPECT_EQ(g_ticks[0], id);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

// The quit request comes first in the code but is held back until no posted message is left. It
// still goes ahead of the timer, which is already due after the 20 ms stall.
TEST_F(WindowApiTest, QuitComesAfterThePostedMessagesWithItsExitCode) {
  const HWND hwnd = Top("w");
  PostQuitMessage(7);
  PostMessageW(hwnd, WM_APP, 0, 0);
  SetTimer(hwnd, 1, 10, nullptr);
  clock::Stall(20 * kMs);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  // GetMessageW returns FALSE for WM_QUIT, which is what ends an ordinary message loop.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowApiTest, PeekMessageFiltersByWindowAndRange) {
  const HWND first = Top("first");
  const HWND second = Top("second");
  const HWND child = Child("child", second);
  PostMessageW(first, WM_APP, 0, 0);
  PostMessageW(child, WM_USER, 0, 0);
  PostMessageW(nullptr, WM_APP + 1, 0, 0);
  struct Case {
    HWND hwnd;
    UINT min;
    UINT max;
    HWND expected_hwnd;
    UINT expected;
  };
  // A minimum and maximum of 0 mean no limit on the message. The window value -1 selects messages
  // posted to the thread itself, which have no window.
  const Case cases[] = {
      {nullptr, 0, 0, first, WM_APP},
      {second, 0, 0, child, WM_USER},  // a window's filter takes its children's messages
      {reinterpret_cast<HWND>(-1), 0, 0, nullptr, WM_APP + 1},
      {nullptr, WM_APP + 1, WM_APP + 1, nullptr, WM_APP + 1},
      {nullptr, WM_USER, WM_USER, child, WM_USER},
  };
  for (const Case& c : cases) {
    MSG msg{};
    // PM_NOREMOVE leaves the queue as it is, so every case searches the same three messages.
    ASSERT_TRUE(PeekMessageW(&msg, c.hwnd, c.min, c.max, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, c.expected_hwnd);
    EXPECT_EQ(msg.message, c.expected);
  }
  MSG msg{};
  // Window and range must both match: `first` has only WM_APP waiting, and the WM_USER message
  // belongs to the child of `second`.
  EXPECT_FALSE(PeekMessageW(&msg, first, WM_USER, WM_USER, PM_REMOVE));
  int removed = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++removed;
  // All three are still there, so neither the peeks nor the search that found nothing removed a
  // message.
  EXPECT_EQ(removed, 3);
}

TEST(MulDiv, RoundsHalvesAwayFromZeroWithA64BitProduct) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  const Case cases[] = {
      {10, 3, 2, 15},
      {3, 1, 2, 2},
      {-3, 1, 2, -2},
      {3, -1, 2, -2},
      {3, 1, -2, -2},
      {5, 1, 4, 1},
      {7, 1, 4, 2},
      {31, 144, 96, 47},
      {-31, 144, 96, -47},
      {INT_MAX, 2, 2, INT_MAX},
      {INT_MAX, INT_MAX, 1, -1},  // does not fit
      {1, 1, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

}  // namespace

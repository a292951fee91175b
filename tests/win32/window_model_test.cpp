// The window model as the host relies on it: message order, show states and placement, the minimum
// tracking size, timers and participants in virtual time, monitors and the DPI arithmetic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "win32/api.h"
#include "win32/model.h"

// RECT lives in the global namespace, where gtest looks for these.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using win32model::Micros;

constexpr LPCWSTR kClass = L"ModelTestWindow";
constexpr Micros kMs = 1000;

std::string Name(UINT message) {
  static const std::map<UINT, std::string> names = {
      {WM_CREATE, "CREATE"},           {WM_DESTROY, "DESTROY"},         {WM_MOVE, "MOVE"},
      {WM_SIZE, "SIZE"},               {WM_ACTIVATE, "ACTIVATE"},       {WM_SETFOCUS, "SETFOCUS"},
      {WM_KILLFOCUS, "KILLFOCUS"},     {WM_SETTEXT, "SETTEXT"},         {WM_CLOSE, "CLOSE"},
      {WM_SHOWWINDOW, "SHOWWINDOW"},   {WM_FONTCHANGE, "FONTCHANGE"},   {WM_GETMINMAXINFO, "GETMINMAXINFO"},
      {WM_NCCREATE, "NCCREATE"},       {WM_NCDESTROY, "NCDESTROY"},     {WM_TIMER, "TIMER"},
      {WM_MOVING, "MOVING"},           {WM_DPICHANGED, "DPICHANGED"},   {WM_APP, "APP"},
      {WM_CHAR, "CHAR"},
  };
  const auto found = names.find(message);
  return found != names.end() ? found->second : "0x" + std::to_string(message);
}

struct Event {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LONG_PTR user_data;  // as it was when the message arrived
  Micros time;
};

// What the test window procedure records, and what a test makes it answer.
struct Recorder {
  std::vector<Event> events;
  std::map<HWND, std::string> labels;
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> hook;
};
Recorder* g_recorder = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  g_recorder->events.push_back(
      Event{hwnd, message, wparam, lparam, GetWindowLongPtrW(hwnd, GWLP_USERDATA), win32model::Now()});
  if (g_recorder->hook) {
    if (const std::optional<LRESULT> answer = g_recorder->hook(hwnd, message, wparam, lparam)) return *answer;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

RECT Rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

WINDOWPLACEMENT Placement(HWND hwnd) {
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  EXPECT_TRUE(GetWindowPlacement(hwnd, &p));
  return p;
}

win32model::Monitor MakeMonitor(RECT bounds, LONG panel, UINT dpi) {
  RECT work = bounds;
  work.bottom -= panel;
  return win32model::Monitor{bounds, work, dpi};
}

class WindowModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32model::Reset();
    win32model::UseVirtualTime(0);
    g_recorder = &recorder_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  void TearDown() override {
    win32model::Reset();
    g_recorder = nullptr;
  }

  HWND Top(const std::string& label, DWORD style = WS_OVERLAPPEDWINDOW, RECT r = {100, 100, 900, 700}) {
    const HWND hwnd = CreateWindowExW(0, kClass, L"main", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                      nullptr, nullptr, nullptr, nullptr);
    recorder_.labels[hwnd] = label;
    return hwnd;
  }

  HWND Child(const std::string& label, HWND parent, RECT r = {10, 20, 110, 70}) {
    const HWND hwnd = CreateWindowExW(0, kClass, nullptr, WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    recorder_.labels[hwnd] = label;
    return hwnd;
  }

  // The messages received since the last call, as "label:MESSAGE" (only `only` when given).
  std::vector<std::string> Messages(std::vector<UINT> only = {}) {
    std::vector<std::string> out;
    for (const Event& e : recorder_.events) {
      if (!only.empty() && std::find(only.begin(), only.end(), e.message) == only.end()) continue;
      const auto label = recorder_.labels.find(e.hwnd);
      out.push_back((label != recorder_.labels.end() ? label->second + ":" : "") + Name(e.message));
    }
    recorder_.events.clear();
    return out;
  }

  std::vector<Event> Received(UINT message) {
    std::vector<Event> out;
    for (const Event& e : recorder_.events) {
      if (e.message == message) out.push_back(e);
    }
    return out;
  }

  std::vector<Micros> TimerTimes() {
    std::vector<Micros> times;
    for (const Event& e : Received(WM_TIMER)) times.push_back(e.time);
    recorder_.events.clear();
    return times;
  }

  Recorder recorder_;
};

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
  const HWND hwnd = CreateWindowExW(0, kClass, L"Tesse", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 600,
                                    nullptr, nullptr, nullptr, &object);
  ASSERT_NE(hwnd, nullptr);
  const std::vector<Event> events = recorder_.events;
  EXPECT_THAT(Messages(), ElementsAre("GETMINMAXINFO", "NCCREATE", "CREATE", "SIZE", "MOVE", "SHOWWINDOW",
                                      "ACTIVATE", "SETFOCUS"));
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
  EXPECT_THAT(Messages({WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              ElementsAre("second:SHOWWINDOW", "first:ACTIVATE", "second:ACTIVATE", "first:KILLFOCUS",
                          "second:SETFOCUS"));
  EXPECT_EQ(LOWORD(activations[0].wparam), WA_INACTIVE);
  EXPECT_EQ(activations[0].lparam, reinterpret_cast<LPARAM>(second));
  EXPECT_EQ(LOWORD(activations[1].wparam), WA_ACTIVE);
  EXPECT_EQ(GetForegroundWindow(), second);

  // Focusing a window of an inactive top-level window activates that one first.
  EXPECT_EQ(SetFocus(child), second);
  EXPECT_EQ(GetForegroundWindow(), first);
  EXPECT_EQ(GetFocus(), child);
  EXPECT_THAT(Messages({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              ElementsAre("second:ACTIVATE", "first:ACTIVATE", "second:KILLFOCUS", "first:SETFOCUS",
                          "first:KILLFOCUS", "child:SETFOCUS"));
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

// --- Messages, timers and virtual time ------------------------------------------------------------

TEST_F(WindowModelTest, TimerFiresEveryPeriodInVirtualTime) {
  const HWND hwnd = Top("w");
  EXPECT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
  win32model::AdvanceTo(1450 * kMs);
  std::vector<Micros> expected;
  for (Micros t = 100; t <= 1400; t += 100) expected.push_back(t * kMs);
  EXPECT_EQ(TimerTimes(), expected);
  EXPECT_EQ(win32model::Now(), 1450 * kMs);
}

TEST_F(WindowModelTest, TimerIsReplacedKilledAndNeverFasterThanTenMilliseconds) {
  const HWND hwnd = Top("w");
  SetTimer(hwnd, 1, 100, nullptr);
  win32model::AdvanceTo(250 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(100 * kMs, 200 * kMs));
  SetTimer(hwnd, 1, 300, nullptr);  // the same id: replaced, counting from now
  win32model::AdvanceTo(1000 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(550 * kMs, 850 * kMs));
  EXPECT_TRUE(KillTimer(hwnd, 1));
  EXPECT_FALSE(KillTimer(hwnd, 1));
  SetTimer(hwnd, 2, 1, nullptr);
  win32model::AdvanceTo(1035 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(1010 * kMs, 1020 * kMs, 1030 * kMs));
}

TEST_F(WindowModelTest, LateTimerComesOnceAndOnlyWhenNothingIsPosted) {
  const HWND hwnd = Top("w");
  SetTimer(hwnd, 1, 100, nullptr);
  win32model::UseVirtualTime(1000 * kMs);  // the thread was busy for ten periods
  PostMessageW(hwnd, WM_APP, 0, 0);
  MSG msg{};
  std::vector<std::string> got;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(Name(msg.message));
  EXPECT_THAT(got, ElementsAre("APP", "TIMER"));
  Messages();
  win32model::AdvanceTo(1150 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(1100 * kMs));
}

std::vector<UINT_PTR> g_ticks;  // the ids the timer procedure was called with

void CALLBACK RecordingTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) g_ticks.push_back(id);
}

TEST_F(WindowModelTest, ThreadTimerCallsItsProcedureThroughDispatch) {
  g_ticks.clear();
  const UINT_PTR id = SetTimer(nullptr, 0, 50, RecordingTimerProc);
  ASSERT_NE(id, 0u);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, id);
  EXPECT_EQ(win32model::Now(), 50 * kMs);
  DispatchMessageW(&msg);
  win32model::AdvanceTo(120 * kMs);  // dispatches the one at 100 itself
  EXPECT_THAT(g_ticks, ElementsAre(id, id));
}

// Runs scripted work at given times, as the UI engine's loop does in virtual time.
class ScriptedParticipant : public win32model::TimeParticipant {
 public:
  void At(Micros time, std::function<void()> work) { work_.emplace(time, std::move(work)); }
  bool RunDue(Micros now) override {
    bool ran = false;
    while (!work_.empty() && work_.begin()->first <= now) {
      auto work = std::move(work_.begin()->second);
      work_.erase(work_.begin());
      work();
      ran = true;
    }
    return ran;
  }
  std::optional<Micros> NextDue() const override {
    if (work_.empty()) return std::nullopt;
    return work_.begin()->first;
  }

 private:
  std::multimap<Micros, std::function<void()>> work_;
};

TEST_F(WindowModelTest, ParticipantAndMainQueueRunInLockstepInTimeOrder) {
  const HWND hwnd = Top("w");
  ScriptedParticipant engine;
  win32model::AddParticipant(&engine);
  std::vector<std::string> log;
  const auto stamp = [&](const std::string& what) {
    log.push_back(what + "@" + std::to_string(win32model::Now() / kMs));
  };
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_APP) {
      stamp("window");
      engine.At(win32model::Now() + 30 * kMs, [&] { stamp("engine reply"); });
    }
    if (message == WM_TIMER) stamp("timer");
    return std::nullopt;
  };
  engine.At(50 * kMs, [&] {
    stamp("engine");
    PostMessageW(hwnd, WM_APP, 0, 0);
  });
  engine.At(130 * kMs, [&] {
    stamp("engine");
    PostMessageW(hwnd, WM_APP, 0, 0);
  });
  SetTimer(hwnd, 1, 100, nullptr);
  win32model::AdvanceTo(250 * kMs);
  EXPECT_THAT(log, ElementsAre("engine@50", "window@50", "engine reply@80", "timer@100", "engine@130",
                               "window@130", "engine reply@160", "timer@200"));
  win32model::RemoveParticipant(&engine);
}

TEST_F(WindowModelTest, GetMessageWaitsForAParticipantsPostInVirtualTime) {
  const HWND hwnd = Top("w");
  ScriptedParticipant engine;
  win32model::AddParticipant(&engine);
  engine.At(70 * kMs, [&] { PostMessageW(hwnd, WM_APP, 0, 0); });
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_EQ(win32model::Now(), 70 * kMs);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "virtual time: nothing left to run\n");
  win32model::RemoveParticipant(&engine);
}

TEST_F(WindowModelTest, QuitComesAfterThePostedMessagesWithItsExitCode) {
  const HWND hwnd = Top("w");
  PostQuitMessage(7);
  PostMessageW(hwnd, WM_APP, 0, 0);
  SetTimer(hwnd, 1, 10, nullptr);
  win32model::UseVirtualTime(20 * kMs);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowModelTest, TasksFromOtherThreadsRunBeforeTheNextMessageIsReturned) {
  const HWND hwnd = Top("w");
  bool ran = false;
  std::thread other([&] {
    PostMessageW(hwnd, WM_APP, 0, 0);
    win32model::PostMainThreadTask([&] { ran = true; });
  });
  other.join();
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_TRUE(ran);
}

TEST_F(WindowModelTest, GetMessageWaitsInRealTimeForOtherThreadsAndTimers) {
  win32model::UseRealTime();
  const HWND hwnd = Top("w");
  std::thread other([&] {
    win32model::PostMainThreadTask([&] { PostMessageW(hwnd, WM_APP, 0, 0); });
    win32model::WakeMainThread();
  });
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  other.join();
  EXPECT_EQ(msg.message, WM_APP);

  const Micros set_at = win32model::Now();
  SetTimer(hwnd, 1, 10, nullptr);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_GE(win32model::Now() - set_at, 10 * kMs);
}

TEST_F(WindowModelTest, ResetDestroysTasksWithoutRunningThem) {
  auto owned = std::make_shared<int>(0);
  win32model::PostMainThreadTask([owned] { ++*owned; });
  EXPECT_EQ(owned.use_count(), 2);
  win32model::Reset();
  EXPECT_EQ(owned.use_count(), 1);
  EXPECT_EQ(*owned, 0);
}

TEST_F(WindowModelTest, PeekMessageFiltersByWindowAndRange) {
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
  const Case cases[] = {
      {nullptr, 0, 0, first, WM_APP},
      {second, 0, 0, child, WM_USER},  // a window's filter takes its children's messages
      {reinterpret_cast<HWND>(-1), 0, 0, nullptr, WM_APP + 1},
      {nullptr, WM_APP + 1, WM_APP + 1, nullptr, WM_APP + 1},
      {nullptr, WM_USER, WM_USER, child, WM_USER},
  };
  for (const Case& c : cases) {
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, c.hwnd, c.min, c.max, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, c.expected_hwnd);
    EXPECT_EQ(msg.message, c.expected);
  }
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, first, WM_USER, WM_USER, PM_REMOVE));
  int removed = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++removed;
  EXPECT_EQ(removed, 3);
}

TEST_F(WindowModelTest, TranslateMessagePostsCharactersForPrintableKeys) {
  const HWND hwnd = Top("w");
  for (const WPARAM key : {WPARAM{'A'}, WPARAM{'7'}, WPARAM{VK_LEFT}}) {
    const MSG down{hwnd, WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_TRUE(TranslateMessage(&down));
  }
  std::vector<WPARAM> chars;
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) chars.push_back(msg.wParam);
  EXPECT_THAT(chars, ElementsAre(WPARAM{'a'}, WPARAM{'7'}));
}

// --- Monitors -------------------------------------------------------------------------------------

TEST_F(WindowModelTest, DefaultMonitorLeavesAPanelAtTheBottom) {
  if (std::getenv("QUENLORE_MONITORS") != nullptr) GTEST_SKIP() << "monitors come from the environment";
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work, (RECT{0, 0, 1920, 1040}));
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL), &info));
  EXPECT_EQ(info.rcMonitor, (RECT{0, 0, 1920, 1080}));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
}

TEST_F(WindowModelTest, MonitorLookupsFollowTheFallbackFlags) {
  win32model::SetMonitors({MakeMonitor({0, 0, 1920, 1080}, 40, 96), MakeMonitor({1920, 0, 4480, 1440}, 60, 144)});
  const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL);
  const HMONITOR second = MonitorFromPoint({1920, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(primary, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(primary, second);
  struct Case {
    POINT point;
    DWORD flags;
    HMONITOR expected;
  };
  const Case points[] = {
      {{1919, 1079}, MONITOR_DEFAULTTONULL, primary},
      {{1920, 1439}, MONITOR_DEFAULTTONULL, second},
      {{100, 1200}, MONITOR_DEFAULTTONULL, nullptr},  // below the shorter monitor
      {{100, 1200}, MONITOR_DEFAULTTOPRIMARY, primary},
      {{100, 1200}, MONITOR_DEFAULTTONEAREST, primary},
      {{1900, 1300}, MONITOR_DEFAULTTONEAREST, second},  // 20 px from the second, 220 px from the first
      {{9000, 0}, MONITOR_DEFAULTTOPRIMARY, primary},
      {{9000, 0}, MONITOR_DEFAULTTONEAREST, second},
  };
  for (const Case& c : points) {
    EXPECT_EQ(MonitorFromPoint(c.point, c.flags), c.expected) << c.point.x << "," << c.point.y << " " << c.flags;
  }
  const RECT mostly_second{1500, 100, 2500, 500};
  EXPECT_EQ(MonitorFromRect(&mostly_second, MONITOR_DEFAULTTONULL), second);
  const RECT nowhere{-500, -500, -100, -100};
  EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONEAREST), primary);

  MONITORINFO info{};
  info.cbSize = sizeof(info) - 1;
  EXPECT_FALSE(GetMonitorInfoW(second, &info));
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(second, &info));
  EXPECT_EQ(info.rcWork, (RECT{1920, 0, 4480, 1380}));
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(win32model::DpiForMonitor(second), 144u);

  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW, {1800, 100, 2600, 700});
  EXPECT_EQ(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL), second);
  EXPECT_EQ(GetDpiForWindow(hwnd), 144u);
}

TEST_F(WindowModelTest, TheVirtualScreenSurroundsAllMonitors) {
  win32model::SetMonitors({MakeMonitor({0, 0, 1920, 1080}, 40, 96), MakeMonitor({-2560, -360, 0, 1080}, 60, 144)});
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -2560);
  EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), -360);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 4480);
  EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1440);
  EXPECT_EQ(GetSystemMetrics(0), 0);
}

// Rectangles may come from a damaged stored placement: whatever they hold, sizes and positions saturate
// at the ends of the coordinate range (the sanitizers stop on any overflow).
TEST_F(WindowModelTest, ExtremeRectanglesSaturateInsteadOfOverflowing) {
  const RECT left_at_limit{INT_MAX, 0, 100, 700};
  EXPECT_EQ(MonitorFromRect(&left_at_limit, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_NE(MonitorFromRect(&left_at_limit, MONITOR_DEFAULTTONEAREST), nullptr);
  EXPECT_EQ(MonitorFromPoint({INT_MAX, INT_MAX}, MONITOR_DEFAULTTONULL), nullptr);

  const HWND hwnd = Top("w");
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  p.showCmd = SW_SHOWNORMAL;
  p.rcNormalPosition = RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  ASSERT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_EQ(Rect(hwnd), p.rcNormalPosition);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, INT_MAX - 16, INT_MAX - 39})) << "the frame taken from the widest width";
  win32model::UserMove(hwnd, INT_MAX - 10, 0);
  EXPECT_EQ(Rect(hwnd), (RECT{INT_MAX - 10, 0, INT_MAX, INT_MAX}));

  p.rcNormalPosition = left_at_limit;
  ASSERT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 0, 700 - 39})) << "no width";
  const HWND child = Child("c", hwnd, {INT_MAX - 5, 0, INT_MAX, 50});
  EXPECT_EQ(Rect(child).left, INT_MAX);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  EXPECT_EQ(Rect(hwnd), (RECT{0, 0, 1920, 1040}));
}

TEST_F(WindowModelTest, TheTickCountIsTheModelsClock) {
  win32model::UseVirtualTime(5 * kMs);
  EXPECT_EQ(GetTickCount64(), 5u);
  win32model::AdvanceBy(60'000 * kMs);
  EXPECT_EQ(GetTickCount64(), 60'005u);
}

TEST(MonitorFormat, ParsesTheEnvironmentFormat) {
  struct Case {
    const char* text;
    std::vector<RECT> bounds;  // empty: rejected
    std::vector<RECT> work;
    std::vector<UINT> dpi;
  };
  const Case cases[] = {
      {"2560x1440+0+0@144/60;1920x1080+2560+0@96",
       {{0, 0, 2560, 1440}, {2560, 0, 4480, 1080}},
       {{0, 0, 2560, 1380}, {2560, 0, 4480, 1080}},
       {144, 96}},
      {"1920x1080-1920+0@96", {{-1920, 0, 0, 1080}}, {{-1920, 0, 0, 1080}}, {96}},
      {"1920x1080+-1920+-200@120/40", {{-1920, -200, 0, 880}}, {{-1920, -200, 0, 840}}, {120}},
      {"", {}, {}, {}},
      {"1920x1080@96", {}, {}, {}},
      {"1920x1080+0+0", {}, {}, {}},
      {"1920x1080+0+0@96;", {}, {}, {}},
      {"1920x1080+0+0@96/", {}, {}, {}},
      {"1920x1080+0+0@96/1080", {}, {}, {}},
      {"0x1080+0+0@96", {}, {}, {}},
      {"1920x1080+0+0@0", {}, {}, {}},
      {"1920x1080+0+0@96 ", {}, {}, {}},
      {"99999999999x1080+0+0@96", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const std::optional<std::vector<win32model::Monitor>> parsed = win32model::ParseMonitors(c.text);
    if (c.bounds.empty()) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    ASSERT_EQ(parsed->size(), c.bounds.size()) << c.text;
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      EXPECT_EQ((*parsed)[i].bounds, c.bounds[i]) << c.text;
      EXPECT_EQ((*parsed)[i].work, c.work[i]) << c.text;
      EXPECT_EQ((*parsed)[i].dpi, c.dpi[i]) << c.text;
    }
  }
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
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MAX, INT_MAX, 1, -1},  // does not fit
      {1, 1, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

}  // namespace

// The window model's monitors and the DPI arithmetic.
#include <climits>
#include <cstdlib>

#include "model_fixture.h"

namespace {

using namespace model_test;

// --- Monitors -------------------------------------------------------------------------------------

TEST_F(WindowModelTest, DefaultMonitorLeavesAPanelAtTheBottom) {
  // An environment that sets its own monitors changes every figure below, so only the built-in
  // default can be checked.
  if (std::getenv("QUENLORE_MONITORS") != nullptr) GTEST_SKIP() << "monitors come from the environment";
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The panel takes 40 pixels from the height alone: 1080 - 40 = 1040.
  EXPECT_EQ(work, (RECT{0, 0, 1920, 1040}));
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONULL), &info));
  EXPECT_EQ(info.rcMonitor, (RECT{0, 0, 1920, 1080}));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
}

TEST_F(WindowModelTest, MonitorLookupsFollowTheFallbackFlags) {
  // The second monitor is taller than the first, so the area with x below 1920 and y from 1080 to
  // 1439 lies on no monitor. The fallback cases below depend on that gap.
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
  // Right and bottom edges are exclusive: x = 1919 is still the first monitor and x = 1920 already
  // the second. From (100, 1200) the first monitor is about 120 pixels up and the second 1820 to
  // the right, so nearest and primary agree there. The cases at (1900, 1300) and (9000, 0) tell
  // the two flags apart.
  const Case points[] = {
      {{1919, 1079}, MONITOR_DEFAULTTONULL, primary},   {{1920, 1439}, MONITOR_DEFAULTTONULL, second},
      {{100, 1200}, MONITOR_DEFAULTTONULL, nullptr},  // below the shorter monitor
      {{100, 1200}, MONITOR_DEFAULTTOPRIMARY, primary}, {{100, 1200}, MONITOR_DEFAULTTONEAREST, primary},
      {{1900, 1300}, MONITOR_DEFAULTTONEAREST, second},  // 20 px from the second, 220 px from the first
      {{9000, 0}, MONITOR_DEFAULTTOPRIMARY, primary},   {{9000, 0}, MONITOR_DEFAULTTONEAREST, second},
  };
  for (const Case& c : points) {
    EXPECT_EQ(MonitorFromPoint(c.point, c.flags), c.expected) << c.point.x << "," << c.point.y << " " << c.flags;
  }
  // The larger overlap decides: over the same 400 rows, 420 columns (1500 to 1920) lie on the
  // first monitor and 580 (1920 to 2500) on the second.
  const RECT mostly_second{1500, 100, 2500, 500};
  EXPECT_EQ(MonitorFromRect(&mostly_second, MONITOR_DEFAULTTONULL), second);
  // The rectangle ends 100 pixels left of and above the origin, which is the first monitor's
  // corner.
  const RECT nowhere{-500, -500, -100, -100};
  EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONEAREST), primary);

  MONITORINFO info{};
  // The size field must be set before the call, and a size one byte short is refused.
  info.cbSize = sizeof(info) - 1;
  EXPECT_FALSE(GetMonitorInfoW(second, &info));
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(second, &info));
  // The bottom edge gives up the 60 pixel panel, 1440 - 60 = 1380.
  EXPECT_EQ(info.rcWork, (RECT{1920, 0, 4480, 1380}));
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(win32model::DpiForMonitor(second), 144u);

  // 120 of the window's 800 columns are on the first monitor and 680 on the second, so the window
  // takes the second one's 144 DPI.
  const HWND hwnd = Top("w", WS_OVERLAPPEDWINDOW, {1800, 100, 2600, 700});
  EXPECT_EQ(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL), second);
  EXPECT_EQ(GetDpiForWindow(hwnd), 144u);
}

TEST_F(WindowModelTest, TheVirtualScreenSurroundsAllMonitors) {
  // The second monitor lies left of the primary and starts higher, so the origin is negative. The
  // extents are sizes, not edges: 1920 - (-2560) = 4480 and 1080 - (-360) = 1440.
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
  // Left is beyond right, so the rectangle covers nothing. The nearest lookup must still settle on
  // some monitor; which one is left open.
  const RECT left_at_limit{INT_MAX, 0, 100, 700};
  EXPECT_EQ(MonitorFromRect(&left_at_limit, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_NE(MonitorFromRect(&left_at_limit, MONITOR_DEFAULTTONEAREST), nullptr);
  EXPECT_EQ(MonitorFromPoint({INT_MAX, INT_MAX}, MONITOR_DEFAULTTONULL), nullptr);

  const HWND hwnd = Top("w");
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  p.showCmd = SW_SHOWNORMAL;
  // The true width, INT_MAX - INT_MIN, is about twice what a LONG holds. It counts as INT_MAX, and
  // the client area then loses 16 across and 39 down to the frame.
  p.rcNormalPosition = RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  ASSERT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_EQ(Rect(hwnd), p.rcNormalPosition);
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, INT_MAX - 16, INT_MAX - 39})) << "the frame taken from the widest width";
  // The left edge goes where the user put it and the right edge stops at INT_MAX, leaving 10
  // pixels of width. The height still fits exactly: 0 + INT_MAX.
  win32model::UserMove(hwnd, INT_MAX - 10, 0);
  EXPECT_EQ(Rect(hwnd), (RECT{INT_MAX - 10, 0, INT_MAX, INT_MAX}));

  // A negative width gives an empty client width, not a negative one, while the height is still
  // 700 - 39 = 661.
  p.rcNormalPosition = left_at_limit;
  ASSERT_TRUE(SetWindowPlacement(hwnd, &p));
  EXPECT_EQ(Client(hwnd), (RECT{0, 0, 0, 700 - 39})) << "no width";
  // The child's left edge is relative to a parent that itself starts at INT_MAX, so the sum of the
  // two would overflow and stops at INT_MAX.
  const HWND child = Child("c", hwnd, {INT_MAX - 5, 0, INT_MAX, 50});
  EXPECT_EQ(Rect(child).left, INT_MAX);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  EXPECT_EQ(Rect(hwnd), (RECT{0, 0, 1920, 1040}));
}

// The smallest int fits: the model answers it. Wine takes it for an overflow (-1); Windows' answer is not
// documented.
TEST(MulDiv, AnswersTheSmallestInt) { EXPECT_EQ(MulDiv(INT_MIN, 1, 1), INT_MIN); }

TEST(MonitorFormat, ParsesTheEnvironmentFormat) {
  struct Case {
    const char* text;
    std::vector<RECT> bounds;  // empty: rejected
    std::vector<RECT> work;
    std::vector<UINT> dpi;
  };
  // An entry is size, position, DPI and an optional panel height, with semicolons between entries.
  // The panel shortens only the work area: -200 + 1080 = 880 for the bounds, 880 - 40 = 840 for
  // the work area. One bad entry, a trailing character, a zero size or DPI, or a panel as tall as
  // its monitor rejects the whole text.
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
    // The sizes must agree before the loop, which uses one index for all the lists.
    ASSERT_EQ(parsed->size(), c.bounds.size()) << c.text;
    for (std::size_t i = 0; i < parsed->size(); ++i) {
      EXPECT_EQ((*parsed)[i].bounds, c.bounds[i]) << c.text;
      EXPECT_EQ((*parsed)[i].work, c.work[i]) << c.text;
      EXPECT_EQ((*parsed)[i].dpi, c.dpi[i]) << c.text;
    }
  }
}

}  // namespace

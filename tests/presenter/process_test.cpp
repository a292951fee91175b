// The real program in its own processes under the test's X server: the window manager's close request
// ends it with its placement stored, a stored placement comes back (also maximized), and a second start
// brings the first one's window to the front and ends; the pointer is a hand over the screen's button.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/x_client.h"
#include "support/xvfb_display.h"
#include "win32/win32.h"
#include "window_placement.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::XClient;
using test_support::XWindow;

// Generous: a sanitizer build starts slowly, and a hung program must still end the test.
constexpr milliseconds kLimit{30000};

// Where the program keeps its window placement.
constexpr const wchar_t* kPlacementKey = L"Software\\Quenlore Tesse";
constexpr const wchar_t* kPlacementValue = L"Fenetre";

// A process of the program.
class Program : public test_support::ChildProcess {
 public:
  Program() : ChildProcess({QT_PROGRAM}) {}
};

// A user of our own: private configuration and runtime folders, and no web view runtime, so the program
// shows its missing-component screen.
class ProgramProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_display_) GTEST_SKIP() << "Xvfb is not available";
    for (const char* folder : {"config", "runtime"}) {
      fs::create_directory(home_.path() / folder);
      fs::permissions(home_.path() / folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_.path() / "runtime").c_str(), 1);
    setenv("QUENLORE_WEBVIEW_RUNTIME", (home_.path() / "no-runtime.so").c_str(), 1);
    unsetenv("QUENLORE_HEADLESS");
    ASSERT_TRUE(x_.connected());
  }

  // The placement the program stored, read as the program reads it.
  static std::optional<WINDOWPLACEMENT> StoredPlacement() {
    placement::EncodedPlacement stored{};
    DWORD size = placement::kEncodedSize;
    if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, RRF_RT_REG_BINARY, nullptr, stored.data(),
                     &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return placement::Decode(stored.data(), size);
  }

  // What an earlier run would have left.
  static void StorePlacement(const WINDOWPLACEMENT& placement) {
    const placement::EncodedPlacement encoded = placement::Encode(placement);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, REG_BINARY, encoded.data(),
                              static_cast<DWORD>(encoded.size())),
              ERROR_SUCCESS);
  }

  // The program's window once its first frame shows.
  XWindow WindowOf(const Program& program) {
    const std::optional<XWindow> window = x_.WaitForWindowOf(program, kLimit);
    EXPECT_TRUE(window) << "the program's window never showed";
    return window.value_or(0);
  }

  // Before the client below: it connects to the display this starts.
  const bool has_display_ = !test_support::XvfbDisplay().empty();
  test_support::TempFolder home_;
  XClient x_;
};

TEST_F(ProgramProcessTest, SecondStartEndsAndTheClosedWindowComesBackWhereItWas) {
  Program first;
  ASSERT_TRUE(first.started());
  const XWindow window = WindowOf(first);
  ASSERT_NE(window, 0u);

  Program second;
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Exit(kLimit), 0);
  EXPECT_EQ(first.Exit(milliseconds(0)), std::nullopt) << "the first instance must go on running";

  // Away from where any start puts it: the server delivers the move before the close request.
  EXPECT_EQ(StoredPlacement(), std::nullopt) << "nothing is stored before the window closes";
  const int moved_x = 213;
  const int moved_y = 171;
  x_.Move(window, moved_x, moved_y);
  x_.RequestClose(window);
  EXPECT_EQ(first.Exit(kLimit), 0);

  const std::optional<WINDOWPLACEMENT> stored = StoredPlacement();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  const RECT& normal = stored->rcNormalPosition;
  EXPECT_LT(normal.left, normal.right);
  EXPECT_LT(normal.top, normal.bottom);

  Program next;
  ASSERT_TRUE(next.started());
  const XWindow again = WindowOf(next);
  ASSERT_NE(again, 0u);
  const test_support::XGeometry origin = x_.Geometry(again);
  EXPECT_EQ(origin.x, moved_x);
  EXPECT_EQ(origin.y, moved_y);
  x_.RequestClose(again);
  EXPECT_EQ(next.Exit(kLimit), 0);
}

struct SecondStartCase {
  const char* name;
  bool iconified;
};

void PrintTo(const SecondStartCase& c, std::ostream* os) { *os << c.name; }

class SecondStartTest : public ProgramProcessTest, public ::testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStartTest, BringsTheFirstWindowBackOnTop) {
  Program first;
  ASSERT_TRUE(first.started());
  const XWindow window = WindowOf(first);
  ASSERT_NE(window, 0u);
  const XWindow cover = x_.CoverScreen();
  ASSERT_FALSE(x_.IsAbove(window, cover));
  if (GetParam().iconified) x_.Unmap(window);

  Program second;
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Exit(kLimit), 0);
  // The first instance was asked before the second ended; its window follows at its next turn of the loop.
  EXPECT_TRUE(x_.WaitUntil([&] { return x_.Viewable(window) && x_.IsAbove(window, cover); }, kLimit))
      << "the first window stays hidden under the other program's";

  x_.RequestClose(window);
  EXPECT_EQ(first.Exit(kLimit), 0);
}

// The centre of the missing-component screen's button, the lowest run of the brand colour in the window's
// middle column thicker than the focus ring around the button; nothing while another screen shows.
std::optional<int> ButtonRow(XClient& x, XWindow window, const test_support::XGeometry& g) {
  constexpr std::uint32_t kTerracotta = 0xB45A34;
  constexpr int kRing = 4;
  int bottom = -1;
  for (int y = g.height - 1; y >= 0; --y) {
    const bool brand = x.Pixel(window, g.width / 2, y) == kTerracotta;
    if (brand && bottom < 0) bottom = y;
    if (!brand && bottom >= 0) {
      if (bottom - y > kRing) return (y + 1 + bottom) / 2;
      bottom = -1;
    }
  }
  return std::nullopt;
}

TEST_F(ProgramProcessTest, ThePointerIsAHandOverTheButtonAndComesBackBesideIt) {
  constexpr std::uint32_t kPage = 0xF7F5F2;
  Program program;
  ASSERT_TRUE(program.started());
  const XWindow window = WindowOf(program);
  ASSERT_NE(window, 0u);
  const test_support::XGeometry g = x_.Geometry(window);
  std::optional<int> button;
  ASSERT_TRUE(x_.WaitUntil(
      [&] {
        if (x_.Pixel(window, 20, g.height / 2) != kPage) return false;
        button = ButtonRow(x_, window, g);
        return button.has_value();
      },
      kLimit))
      << "the missing-component screen never showed its button";

  // Beside the button, on the page: the shape the window shows when nobody asks for one (the pointer may
  // have started over the button).
  x_.MovePointer(window, 20, *button);
  EXPECT_TRUE(x_.WaitUntil([&] { return x_.CursorName() != "hand2"; }, kLimit));
  const std::string page_shape = x_.CursorName();

  x_.MovePointer(window, g.width / 2, *button);
  EXPECT_TRUE(x_.WaitUntil([&] { return x_.CursorName() == "hand2"; }, kLimit)) << x_.CursorName();
  x_.MovePointer(window, 20, *button);
  EXPECT_TRUE(x_.WaitUntil([&] { return x_.CursorName() == page_shape; }, kLimit)) << x_.CursorName();

  x_.RequestClose(window);
  EXPECT_EQ(program.Exit(kLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Process, SecondStartTest,
                         ::testing::Values(SecondStartCase{"Covered", false}, SecondStartCase{"Iconified", true}),
                         ::testing::PrintToStringParamName());

struct StoredPlacementCase {
  const char* name;
  UINT show;
  RECT normal;
};

void PrintTo(const StoredPlacementCase& c, std::ostream* os) { *os << c.name; }

class StoredPlacementTest : public ProgramProcessTest, public ::testing::WithParamInterface<StoredPlacementCase> {};

TEST_P(StoredPlacementTest, ComesBackAndIsKeptAcrossTheNextClose) {
  const StoredPlacementCase& c = GetParam();
  WINDOWPLACEMENT before{};
  before.length = sizeof(before);
  before.showCmd = c.show;
  before.rcNormalPosition = c.normal;
  StorePlacement(before);

  Program program;
  ASSERT_TRUE(program.started());
  const XWindow window = WindowOf(program);
  ASSERT_NE(window, 0u);
  const auto asks_to_be_maximized = [&] {
    return x_.HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") && x_.HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
  };
  if (c.show == SW_SHOWMAXIMIZED) {
    EXPECT_TRUE(x_.WaitUntil(asks_to_be_maximized, kLimit)) << "the window does not ask to be maximized";
  } else {
    EXPECT_FALSE(asks_to_be_maximized());
  }

  x_.RequestClose(window);
  EXPECT_EQ(program.Exit(kLimit), 0);
  const std::optional<WINDOWPLACEMENT> after = StoredPlacement();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->showCmd, c.show);
  const RECT& kept = after->rcNormalPosition;
  EXPECT_EQ(kept.left, c.normal.left);
  EXPECT_EQ(kept.top, c.normal.top);
  EXPECT_EQ(kept.right, c.normal.right);
  EXPECT_EQ(kept.bottom, c.normal.bottom);
}

// Normal rectangles away from any start geometry, within the test's 1600x1000 screen.
INSTANTIATE_TEST_SUITE_P(Process, StoredPlacementTest,
                         ::testing::Values(StoredPlacementCase{"Normal", SW_SHOWNORMAL, RECT{213, 171, 1253, 911}},
                                           StoredPlacementCase{"Maximized", SW_SHOWMAXIMIZED,
                                                               RECT{157, 89, 1197, 829}}),
                         ::testing::PrintToStringParamName());

}  // namespace

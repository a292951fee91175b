/*
 * Drives the real host window on the window model, in virtual time, with a small fixture as the UI
 * layer. A test opens a window, advances the clock until the first frame has shown it, acts as the
 * user would and then looks at the model's state. What one window saves on closing is what the
 * next one opened in the same test reads, so tests that open several overwrite the saved value or
 * rely on it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "host_test_support.h"
#include "host_window.h"
#include "protocol/product.h"
#include "start_geometry.h"
#include "window_placement.h"

namespace {

using host_test::HostTest;
using host_test::kMs;
using win32model::StateOf;

// The fixture UI layer draws as soon as it runs; well within this its first frame is on screen.
constexpr win32model::Micros kFirstFrameWithin = 500 * kMs;

// On the default monitor (1920 x 1040 work area at 96 DPI).
constexpr RECT kStartRect{240, 70, 240 + 1440, 70 + 900};

bool Equal(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// HostTest gives each test an empty registry, so the first window opened finds no saved placement
// unless the test wrote one.
class HostWindowTest : public HostTest {
 protected:
  // Opens a main window on the fixture UI layer as the entry does, at the start geometry.
  static bool Open(HostWindow& window) {
    const StartGeometry geometry = PrimaryStartGeometry();
    return window.Open(protocol::kProductTitleWide, geometry.origin, geometry.size);
  }

  static engine::EngineProject Fixture() { return engine::EngineProject(L"testdata/fixture"); }

  // Opens a window, lets it show, does `act` to it and closes it; returns what was saved.
  static WINDOWPLACEMENT RunAndClose(const std::function<void(HWND)>& act) {
    // The window object outlives the close, so its handle can be seen to turn null once the native
    // window is gone.
    HostWindow window(Fixture());
    EXPECT_TRUE(Open(window));
    // The window stays hidden until its first frame, so the clock must advance before the user can
    // act on it.
    win32model::AdvanceBy(kFirstFrameWithin);
    act(window.Handle());
    win32model::UserClose(window.Handle());
    // Lets the model finish the work the close left pending before the handle and the saved value
    // are checked.
    win32model::RunUntilIdle();
    EXPECT_EQ(window.Handle(), nullptr);
    const std::optional<std::vector<BYTE>> saved = host_test::ReadSavedPlacement();
    if (!saved) {
      ADD_FAILURE() << "nothing saved";
      return {};
    }
    // Bytes that do not decode give an all-zero placement. Its show command is 0, SW_HIDE, and its
    // rectangle is empty, so a caller that compares either one still fails.
    return placement::Decode(saved->data(), saved->size()).value_or(WINDOWPLACEMENT{});
  }
};

TEST_F(HostWindowTest, FirstRunShowsTheWindowNormalAtTheStartGeometryOnlyAfterTheFirstFrame) {
  HostWindow window(Fixture());
  ASSERT_TRUE(Open(window));
  HWND top = window.Handle();
  EXPECT_FALSE(StateOf(top)->visible) << "nothing drawn yet";
  ASSERT_EQ(win32model::ChildrenOf(top).size(), 1u) << "the engine's view is the content";

  win32model::AdvanceBy(kFirstFrameWithin);
  const win32model::WindowState state = StateOf(top).value();
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.show_state, SW_SHOWNORMAL);
  EXPECT_TRUE(Equal(state.rect, kStartRect));
  RECT client{};
  GetClientRect(top, &client);
  // A client rectangle starts at (0, 0), so equality checks the position of the engine's view
  // inside the window as well as its size.
  EXPECT_TRUE(Equal(StateOf(win32model::ChildrenOf(top).front())->rect, client));
}

// A minimized window is stored as what it was before: normal, or maximized if it was maximized
// first. The normal rectangle is stored in every case, even when the window closes maximized.
TEST_F(HostWindowTest, ClosingStoresTheShowStateItShouldComeBackIn) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    UINT stored;
  };
  const Case cases[] = {
      {"normal", [](HWND) {}, SW_SHOWNORMAL},
      {"maximized", [](HWND top) { win32model::UserMaximize(top); }, SW_SHOWMAXIMIZED},
      {"minimized from normal", [](HWND top) { win32model::UserMinimize(top); }, SW_SHOWNORMAL},
      {"minimized after maximized",
       [](HWND top) {
         win32model::UserMaximize(top);
         win32model::UserMinimize(top);
       },
       SW_SHOWMAXIMIZED},
  };
  for (const Case& c : cases) {
    // All cases share one registry, and the close of the previous case has just saved a placement.
    // Without this one byte in its place, the next window would come back there, perhaps
    // maximized.
    host_test::WriteSavedPlacement(REG_BINARY, {0});  // ignored: every case starts at the start geometry
    const WINDOWPLACEMENT saved = RunAndClose([&](HWND top) {
      // The move comes first, while the window is still normal, so (300, 100) with the start size
      // 1440 x 900 becomes the normal rectangle that maximizing and minimizing must keep.
      win32model::UserMove(top, 300, 100);
      c.act(top);
    });
    EXPECT_EQ(saved.showCmd, c.stored) << c.name;
    EXPECT_TRUE(Equal(saved.rcNormalPosition, RECT{300, 100, 300 + 1440, 100 + 900})) << c.name;
  }
}

TEST_F(HostWindowTest, ClosedMaximizedComesBackMaximizedOverTheSavedNormalRectangle) {
  // This first window only leaves a saved placement behind. The second one, opened below in the
  // same registry, is the one under test.
  RunAndClose([](HWND top) {
    win32model::UserMove(top, 300, 100);
    win32model::UserMaximize(top);
  });
  const RECT saved_normal{300, 100, 300 + 1440, 100 + 900};

  HostWindow window(Fixture());
  ASSERT_TRUE(Open(window));
  HWND top = window.Handle();
  EXPECT_FALSE(StateOf(top)->visible);
  // Until the first frame the window holds only the normal rectangle. Maximizing waits for the
  // moment it is shown, so that restoring it later has the right rectangle to go back to.
  EXPECT_TRUE(Equal(StateOf(top)->rect, saved_normal)) << "applied hidden, not minimized or maximized yet";

  win32model::AdvanceBy(kFirstFrameWithin);
  const win32model::WindowState state = StateOf(top).value();
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.show_state, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(Equal(state.normal_rect, saved_normal));
}

TEST_F(HostWindowTest, SavedValuesNotWorthApplyingGiveTheStartGeometryNormal) {
  // Every damaged value made from this one still asks for a maximized window at another place. If
  // one were applied, both the show state and the rectangle would differ from the expected start
  // geometry. 44 is the size of the structure: three 4-byte members, two points of 8 bytes and a
  // rectangle of 16.
  WINDOWPLACEMENT maximized{};
  maximized.length = 44;
  maximized.showCmd = SW_SHOWMAXIMIZED;
  maximized.rcNormalPosition = {300, 100, 1300, 800};
  const placement::EncodedPlacement good = placement::Encode(maximized);

  WINDOWPLACEMENT elsewhere = maximized;
  // The default monitor ends at x = 1920, so a window at 5000 to 6000 would be out of reach, as
  // after a second screen is unplugged.
  elsewhere.rcNormalPosition = {5000, 100, 6000, 800};
  const placement::EncodedPlacement disconnected = placement::Encode(elsewhere);

  std::vector<BYTE> wrong_length(good.begin(), good.end());
  // The length comes first with its low byte in front, so the value now claims 40 bytes while its
  // real size is unchanged.
  wrong_length[0] = 40;

  // Normal rectangles no window can have had; on the default monitor (1920 x 1080).
  const auto with_normal = [&](RECT normal) {
    WINDOWPLACEMENT damaged = maximized;
    damaged.rcNormalPosition = normal;
    const placement::EncodedPlacement bytes = placement::Encode(damaged);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
  };
  constexpr LONG kMax = std::numeric_limits<LONG>::max();
  constexpr LONG kMin = std::numeric_limits<LONG>::min();

  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  // Several rows sit just past a limit: 899 pixels is one under the minimum width of 900, and 7681
  // is one over four screens of 1920. In the row with the whole coordinate range the width would
  // be 4294967294, which does not fit in a LONG, so the check must not compute it in that type.
  const Case cases[] = {
      {"one byte short", REG_BINARY, std::vector<BYTE>(good.begin(), good.end() - 1)},
      {"one byte long", REG_BINARY,
       [&] {
         std::vector<BYTE> longer(good.begin(), good.end());
         longer.push_back(0);
         return longer;
       }()},
      {"wrong length member", REG_BINARY, wrong_length},
      {"normal rectangle on no monitor", REG_BINARY, std::vector<BYTE>(disconnected.begin(), disconnected.end())},
      {"not binary", REG_DWORD, {3, 0, 0, 0}},
      {"empty", REG_BINARY, {}},
      {"inverted normal rectangle", REG_BINARY, with_normal({1300, 800, 300, 100})},
      {"empty normal rectangle", REG_BINARY, with_normal({300, 100, 300, 100})},
      {"smaller than the window can be", REG_BINARY, with_normal({300, 100, 300 + 899, 100 + 700})},
      {"wider than four screens", REG_BINARY, with_normal({0, 100, 4 * 1920 + 1, 800})},
      {"the whole coordinate range", REG_BINARY, with_normal({kMin + 1, kMin + 1, kMax, kMax})},
      {"left at the limit", REG_BINARY, with_normal({kMax, 100, 1300, 800})},
  };
  for (const Case& c : cases) {
    // Written before the window exists, because the saved value is consulted when it opens.
    host_test::WriteSavedPlacement(c.type, c.bytes);
    HostWindow window(Fixture());
    ASSERT_TRUE(Open(window)) << c.name;
    win32model::AdvanceBy(kFirstFrameWithin);
    const win32model::WindowState state = StateOf(window.Handle()).value();
    EXPECT_TRUE(state.visible) << c.name;
    EXPECT_EQ(state.show_state, SW_SHOWNORMAL) << c.name;
    EXPECT_TRUE(Equal(state.rect, kStartRect)) << c.name;
  }
}

TEST_F(HostWindowTest, CannotBeDraggedSmallerThanTheMinimumAtItsDpi) {
  struct Case {
    UINT dpi;
    LONG width;
    LONG height;
  };
  // The minimum is 900 x 600 logical pixels. At 144 DPI that is multiplied by 144 / 96 = 1.5,
  // giving 1350 x 900.
  for (const Case c : {Case{96, 900, 600}, Case{144, 1350, 900}}) {
    // The monitor must have its DPI before the window opens on it. It is large enough for the
    // start size to be above the minimum in both cases, so the resize to 300 x 200 really meets
    // the limit.
    win32model::SetMonitors({{RECT{0, 0, 3840, 2160}, RECT{0, 0, 3840, 2100}, c.dpi}});
    HostWindow window(Fixture());
    ASSERT_TRUE(Open(window));
    win32model::AdvanceBy(kFirstFrameWithin);
    win32model::UserResize(window.Handle(), 300, 200);
    const RECT rect = StateOf(window.Handle())->rect;
    EXPECT_EQ(rect.right - rect.left, c.width) << c.dpi;
    EXPECT_EQ(rect.bottom - rect.top, c.height) << c.dpi;
  }
}

TEST_F(HostWindowTest, AUiLayerThatCannotBeLoadedFailsTheOpenAndNothingIsEverShown) {
  HostWindow window(engine::EngineProject(L"testdata/no-library"));
  EXPECT_FALSE(Open(window));
  // A failed open leaves a hidden native window without a child. The handle must be valid here
  // because the lines below query the model with it.
  ASSERT_NE(window.Handle(), nullptr) << "the native window goes with the object";
  EXPECT_TRUE(win32model::ChildrenOf(window.Handle()).empty());
  win32model::AdvanceBy(kFirstFrameWithin);
  EXPECT_FALSE(StateOf(window.Handle())->visible);
}

TEST_F(HostWindowTest, CloseEndsTheLoopAndReleasesTheEngineWithTheWindow) {
  auto window = std::make_unique<HostWindow>(Fixture());
  ASSERT_TRUE(Open(*window));
  window->SetQuitOnDestroy(true);
  win32model::AdvanceBy(kFirstFrameWithin);
  // Both handles are taken before the close, since the window object gives null afterwards and the
  // view can no longer be found through its parent.
  HWND top = window->Handle();
  HWND view = win32model::ChildrenOf(top).front();
  win32model::ChangeFonts();

  win32model::UserClose(top);
  MSG message{};
  int dispatched = 0;
  // GetMessageW returns 0 for WM_QUIT and leaves that message in the structure, which is what the
  // check after the loop reads. The count bounds the loop: if messages keep coming without a quit,
  // the test fails instead of running on.
  while (GetMessageW(&message, nullptr, 0, 0) > 0 && dispatched < 10000) {
    DispatchMessageW(&message);
    ++dispatched;
  }
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(view));
  EXPECT_TRUE(host_test::ReadSavedPlacement());
  window.reset();
  EXPECT_TRUE(win32model::TopLevelWindows().empty());
}

}  // namespace

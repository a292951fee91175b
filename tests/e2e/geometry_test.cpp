// The program's window where a user sees it, to the pixel, with and without a window manager: its start
// geometry, full screen (the page's and F11) left for the rectangle it had, and a restart after the
// window manager closed it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "end_to_end.h"

#include <X11/keysym.h>

namespace {

using namespace e2e_test;
using test_support::XGeometry;

// The test's X server (1600 x 1000) and the start geometry on it: nine tenths, at most 1440 x 900, centred.
constexpr XGeometry kScreen{0, 0, 1600, 1000};
constexpr XGeometry kStart{80, 50, 1440, 900};

enum class Desktop { kBare, kOpenbox };
enum class Route { kF11, kPage };

// The desktop of the parameter: a bare X server or one that openbox manages.
template <typename Param>
class GeometryFixture : public EndToEndTest, public ::testing::WithParamInterface<Param> {
 protected:
  virtual Desktop desktop() const = 0;

  void SetUp() override {
    if (desktop() == Desktop::kOpenbox && !test_support::WindowManager::Installed()) {
      GTEST_SKIP() << "openbox is not installed";
    }
    EndToEndTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (desktop() == Desktop::kOpenbox) ManageWindows();
  }

  // Waits until the window's outer rectangle is `wanted`; false with what it was when time ran out.
  ::testing::AssertionResult OuterBecomes(XWindow window, const XGeometry& wanted) {
    if (x_.WaitUntil([&] { return x_.OuterRect(window) == wanted; }, kLimit)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wanted " << wanted << ", is " << x_.OuterRect(window);
  }
};

class GeometryTest : public GeometryFixture<Desktop> {
 protected:
  Desktop desktop() const override { return GetParam(); }
};

TEST_P(GeometryTest, ARestartPutsTheWindowBackWhereTheWindowManagerClosedIt) {
  XGeometry closed;
  {
    auto program = StartProgram("/essais/suite");
    const XWindow window = WindowOf(*program);
    EXPECT_EQ(x_.OuterRect(window), kStart) << "the start geometry is what a user sees";
    ASSERT_TRUE(WaitForSite(window, "Suite"));
    x_.MoveOuter(window, 100, 80);
    ASSERT_TRUE(OuterBecomes(window, XGeometry{100, 80, kStart.width, kStart.height}));
    closed = x_.OuterRect(window);
    Close(*program, window);
  }
  auto program = StartProgram("/essais/suite");
  const XWindow window = WindowOf(*program);
  EXPECT_EQ(x_.OuterRect(window), closed) << "the window shows where it was closed, without a jump";
  ASSERT_TRUE(WaitForSite(window, "Suite"));
  EXPECT_EQ(x_.OuterRect(window), closed);
  Close(*program, window);
}

class FullScreenTest : public GeometryFixture<std::tuple<Desktop, Route>> {
 protected:
  Desktop desktop() const override { return std::get<0>(GetParam()); }

  void Toggle(XWindow window) {
    if (std::get<1>(GetParam()) == Route::kF11) {
      x_.PressKey(XK_F11);
    } else {
      ClickCentre(window);
    }
  }
};

TEST_P(FullScreenTest, LeavingGivesBackTheOuterRectangleToThePixelAndARestartKeepsIt) {
  XGeometry before;
  {
    auto program = StartProgram("/essais/plein");
    const XWindow window = WindowOf(*program);
    ASSERT_TRUE(WaitForSite(window, "Plein écran"));
    before = x_.OuterRect(window);
    EXPECT_EQ(before, kStart);
    const XGeometry client = x_.Geometry(window);
    x_.MovePointer(window, client.width / 2, client.height / 2);

    Toggle(window);
    ASSERT_TRUE(OuterBecomes(window, kScreen)) << "the window covers the screen";
    Toggle(window);
    EXPECT_TRUE(OuterBecomes(window, before)) << "the window comes back where it was";
    Close(*program, window);
  }
  auto program = StartProgram("/essais/plein");
  const XWindow window = WindowOf(*program);
  EXPECT_TRUE(OuterBecomes(window, before)) << "and stays there after a restart";
  Close(*program, window);
}

std::string DesktopName(Desktop desktop) { return desktop == Desktop::kBare ? "WithoutWindowManager" : "WithOpenbox"; }

INSTANTIATE_TEST_SUITE_P(Desktops, GeometryTest, ::testing::Values(Desktop::kBare, Desktop::kOpenbox),
                         [](const auto& info) { return DesktopName(info.param); });
INSTANTIATE_TEST_SUITE_P(Desktops, FullScreenTest,
                         ::testing::Combine(::testing::Values(Desktop::kBare, Desktop::kOpenbox),
                                            ::testing::Values(Route::kF11, Route::kPage)),
                         [](const auto& info) {
                           return DesktopName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Route::kF11 ? "ByF11" : "ByThePage");
                         });

}  // namespace

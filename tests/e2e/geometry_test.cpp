// The program's window where a user sees it, to the pixel, with and without a window manager: its start
// geometry, full screen (the page's and F11) left for the rectangle it had, and a restart after the
// window manager closed it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/child_process.h"
#include "support/desktop_user.h"
#include "support/temp_folder.h"
#include "support/window_manager.h"
#include "support/x_client.h"
#include "xvfb_display.h"

#include <X11/keysym.h>

namespace {

using std::chrono::milliseconds;
using test_support::ChildProcess;
using test_support::XClient;
using test_support::XGeometry;
using test_support::XWindow;

// Generous: a sanitizer build and a web engine start slowly on a loaded machine.
constexpr milliseconds kLimit{60000};
// The test's X server (1600 x 1000) and the start geometry on it: nine tenths, at most 1440 x 900, centred.
constexpr XGeometry kScreen{0, 0, 1600, 1000};
constexpr XGeometry kStart{80, 50, 1440, 900};
constexpr std::uint32_t kPageWhite = 0xFFFFFF;

enum class Desktop { kBare, kOpenbox };
enum class Route { kF11, kPage };

// A user of our own, the demo service, and the desktop of the parameter: a bare X server or one that
// openbox manages.
template <typename Param>
class GeometryFixture : public ::testing::TestWithParam<Param> {
 protected:
  virtual Desktop desktop() const = 0;

  void SetUp() override {
    if (!has_display_) GTEST_SKIP() << "Xvfb is not available";
    if (desktop() == Desktop::kOpenbox && !test_support::WindowManager::Installed()) {
      GTEST_SKIP() << "openbox is not installed";
    }
    ASSERT_TRUE(x_.connected());
    test_support::UsePrivateHome(home_.path());
    unsetenv("QUENLORE_WEBVIEW_RUNTIME");
    unsetenv("QUENLORE_HEADLESS");
    port_ = test_support::FreeLoopbackPort();
    service_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{QT_DEMO_SERVER, "--port", std::to_string(port_)});
    ASSERT_TRUE(service_->started());
    ASSERT_TRUE(x_.WaitUntil([&] { return test_support::LoopbackAccepts(port_); }, kLimit))
        << "the demo service never listened";
    if (desktop() == Desktop::kOpenbox) {
      window_manager_ = std::make_unique<test_support::WindowManager>(x_, kLimit);
      ASSERT_TRUE(window_manager_->running()) << "openbox never managed the screen";
    }
  }

  std::unique_ptr<ChildProcess> StartProgram(const std::string& path) {
    auto program = std::make_unique<ChildProcess>(
        std::vector<std::string>{QT_PROGRAM, "--adresse=http://127.0.0.1:" + std::to_string(port_) + path});
    EXPECT_TRUE(program->started());
    return program;
  }

  XWindow WindowOf(const ChildProcess& program) {
    const std::optional<XWindow> window = x_.WaitForWindowOf(program, kLimit);
    EXPECT_TRUE(window) << "the program's window never showed";
    return window.value_or(0);
  }

  bool WaitForSite(XWindow window, const std::string& title) {
    return x_.WaitUntil(
        [&] {
          const XGeometry g = x_.Geometry(window);
          return x_.Title(window) == title && x_.Pixel(window, g.width / 2, g.height / 2) == kPageWhite;
        },
        kLimit);
  }

  // Waits until the window's outer rectangle is `wanted`; false with what it was when time ran out.
  ::testing::AssertionResult OuterBecomes(XWindow window, const XGeometry& wanted) {
    if (x_.WaitUntil([&] { return x_.OuterRect(window) == wanted; }, kLimit)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wanted " << wanted << ", is " << x_.OuterRect(window);
  }

  void Close(ChildProcess& program, XWindow window) {
    x_.RequestClose(window);
    EXPECT_EQ(program.Exit(kLimit), 0);
  }

  // Before the client below: it connects to the display this starts.
  const bool has_display_ = !presenter_test::XvfbDisplay().empty();
  test_support::TempFolder home_;
  XClient x_;
  std::unique_ptr<test_support::WindowManager> window_manager_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> service_;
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
      const XGeometry g = x_.Geometry(window);
      x_.Click(window, g.width / 2, g.height / 2);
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

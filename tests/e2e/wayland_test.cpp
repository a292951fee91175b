// The program on a Wayland desktop without X: weston's headless compositor, GTK's Wayland backend and no
// DISPLAY at all. What a user sees is read from weston's pictures of its output, on the compositor's
// plain background.
#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "end_to_end.h"
#include "support/weston.h"
#include "window_placement.h"

namespace {

using namespace e2e_test;
using test_support::Box;
using test_support::Shot;
using test_support::Weston;

constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 800;
constexpr std::uint32_t kSiteTop = 0x1F4E79;       // the top band of /essais/accueil, which the header bar takes
constexpr std::uint32_t kOpeningNight = 0x1B1917;  // the opening's background
constexpr std::uint32_t kBrand = 0xB45A34;         // the brand's colour, the opening's tile
constexpr std::uint32_t kSuiteTop = 0x2E7D32;      // the top band of /essais/suite

// The program alone on weston, with the user and the service of every end-to-end test.
class WaylandTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!Weston::Installed()) GTEST_SKIP() << "weston is not installed";
    weston_ = std::make_unique<Weston>(kOutputWidth, kOutputHeight, kLimit, OutputScale());
    ASSERT_TRUE(weston_->running()) << "weston never listened";
    ProgramTest::SetUp();
    weston_->UseAlone();
  }

  virtual int OutputScale() const { return 1; }

  // Takes pictures until one shows what `seen` looks for, or the program ends, or time runs out.
  std::optional<Shot> WaitForShot(const ChildProcess& program, const std::function<bool(const Shot&)>& seen) {
    std::optional<Shot> found;
    test_support::WaitFor(
        [&] {
          if (ChildProcessEnded(program)) return true;
          std::optional<Shot> shot = weston_->Screenshot();
          if (!shot || !seen(*shot)) return false;
          found = std::move(shot);
          return true;
        },
        kLimit);
    return found;
  }

  static bool ChildProcessEnded(const ChildProcess& program) {
    pollfd ended{program.pidfd(), POLLIN, 0};
    return poll(&ended, 1, 0) == 1;
  }

  std::unique_ptr<Weston> weston_;
};

// The opening: the window in the opening's night colour, header bar included, with the brand's tile.
bool ShowsTheOpening(const Shot& shot) {
  return test_support::BoundsOf(shot, kOpeningNight) && test_support::BoundsOf(shot, kBrand);
}

// The site: the page's white body below the header bar in the page's top colour. The window's edge is
// its geometry's, the one the model knows: out of the maximized state GTK draws a line of the header's
// colour around it, outside, as wide as the body lies inside that colour's bounds.
std::optional<Box> SiteWindow(const Shot& shot) {
  const std::optional<Box> top = test_support::BoundsOf(shot, kSiteTop);
  const std::optional<Box> body = test_support::BoundsOf(shot, kPageWhite);
  if (!top || !body || body->top <= top->top || body->left < top->left) return std::nullopt;
  const int edge = body->left - top->left;
  const int right = std::max(top->left + top->width, body->left + body->width) - edge;
  const int bottom = std::max(top->top + top->height, body->top + body->height) - edge;
  return Box{top->left + edge, top->top + edge, right - top->left - edge, bottom - top->top - edge};
}

// The height of the tallest unbroken column of one colour: the opening's tile, whose logo leaves its
// sides whole, once it has faded in.
int TallestColumn(const Shot& shot, std::uint32_t colour) {
  int tallest = 0;
  for (int x = 0; x < shot.width; ++x) {
    int run = 0;
    for (int y = 0; y < shot.height; ++y) {
      run = shot.At(x, y) == colour ? run + 1 : 0;
      tallest = std::max(tallest, run);
    }
  }
  return tallest;
}

constexpr int kTileSize = 132;  // the opening's tile, in logical pixels

class WaylandScaleTest : public WaylandTest, public ::testing::WithParamInterface<int> {
 protected:
  int OutputScale() const override { return GetParam(); }
};

// The output's scale is the one the opening is drawn at: its tile takes the output's pixels `scale` times
// over each way, and the site follows as on any output.
TEST_P(WaylandScaleTest, OpeningAtTheOutputsScaleThenTheSite) {
  const int scale = GetParam();
  auto program = StartProgram("/essais/accueil");
  const std::optional<Shot> opening = WaitForShot(*program, [&](const Shot& shot) {
    return ShowsTheOpening(shot) && TallestColumn(shot, kBrand) >= (kTileSize - 10) * scale;
  });
  ASSERT_TRUE(opening) << "the opening's tile never showed";
  EXPECT_NEAR(TallestColumn(*opening, kBrand), kTileSize * scale, 4 * scale);
  EXPECT_FALSE(SiteWindow(*opening)) << "the opening shows before the site";
  const std::optional<Shot> site = WaitForShot(*program, [](const Shot& shot) { return SiteWindow(shot).has_value(); });
  ASSERT_TRUE(site) << "the site never showed";
  program->Stop(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(OutputScales, WaylandScaleTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "Scale" + std::to_string(info.param); });

struct SavedPlacement {
  const char* name;
  UINT show;
  Box expected_size;  // only the size counts where the window is not maximized
  bool maximized;
};

class WaylandPlacementTest : public WaylandTest, public ::testing::WithParamInterface<SavedPlacement> {};

// Saved by an earlier run (on any system: the format is the same), brought back on Wayland: its size and
// maximized state, wherever the compositor puts the window.
TEST_P(WaylandPlacementTest, ASavedSizeAndMaximizedStateComeBack) {
  WINDOWPLACEMENT saved{};
  saved.length = sizeof(WINDOWPLACEMENT);
  saved.showCmd = GetParam().show;
  saved.rcNormalPosition = RECT{100, 50, 1100, 750};
  placement::Save(saved);

  auto program = StartProgram("/essais/accueil");
  const std::optional<Shot> site = WaitForShot(*program, [](const Shot& shot) { return SiteWindow(shot).has_value(); });
  ASSERT_TRUE(site) << "the site never showed";
  const Box window = SiteWindow(*site).value_or(Box{});
  const Box& expected = GetParam().expected_size;
  if (GetParam().maximized) {
    EXPECT_EQ(window, expected) << "the window covers the output";
  } else {
    EXPECT_EQ(window.width, expected.width);
    EXPECT_EQ(window.height, expected.height);
  }
  program->Stop(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Placements, WaylandPlacementTest,
                         ::testing::Values(SavedPlacement{"Normal", SW_SHOWNORMAL, Box{0, 0, 1000, 700}, false},
                                           SavedPlacement{"Maximized", SW_SHOWMAXIMIZED,
                                                          Box{0, 0, kOutputWidth, kOutputHeight}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second start from a Wayland launcher, with its activation token: it hands the running window its
// address, which the window opens, and ends.
TEST_F(WaylandTest, ASecondStartWithItsTokenOpensItsAddressInTheRunningWindowAndEnds) {
  auto program = StartProgram("/essais/accueil");
  ASSERT_TRUE(WaitForShot(*program, [](const Shot& shot) { return SiteWindow(shot).has_value(); }))
      << "the site never showed";

  setenv("XDG_ACTIVATION_TOKEN", "jeton-du-lanceur", 1);
  ChildProcess second({QT_PROGRAM, Address("/essais/suite")});
  unsetenv("XDG_ACTIVATION_TOKEN");
  EXPECT_EQ(second.Exit(kLimit), 0);
  EXPECT_TRUE(WaitForShot(*program, [](const Shot& shot) {
    return test_support::BoundsOf(shot, kSuiteTop).has_value();
  })) << "the running window never showed the address";
  EXPECT_FALSE(ChildProcessEnded(*program));
  program->Stop(SIGTERM);
}

}  // namespace

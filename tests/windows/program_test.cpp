// The Windows program as a user meets it, on the system's own windows: started as a process, looked at
// on the screen, a second start, closed and started again. Under Wine there is no web view runtime, so the
// opening ends on the screen that explains how to install it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "screen_probe.h"
#include "start_geometry.h"
#include "win32/module.h"
#include "win32/win32.h"
#include "win32_window.h"
#include "window_placement.h"

namespace {

using program::Clock;
using program::kExitLimit;
using program::kStartLimit;
using program::Program;
using program::Same;
using program::WindowRect;
using namespace std::chrono_literals;

// A test starts from no saved placement and leaves none behind.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }

  static void Forget() { RegDeleteKeyValueW(HKEY_CURRENT_USER, placement::KeyName().c_str(), placement::kValueName); }
};

RECT ScaledRect(POINT origin, SIZE size, UINT dpi) {
  const auto scale = [dpi](LONG v) { return MulDiv(v, static_cast<int>(dpi), 96); };
  return RECT{scale(origin.x), scale(origin.y), scale(origin.x + size.cx), scale(origin.y + size.cy)};
}

std::string Text(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + "}";
}

TEST_F(ProgramTest, OpensAtTheStartGeometryPlaysTheOpeningThenExplainsTheMissingRuntime) {
  Program program;
  ASSERT_TRUE(program);
  const HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "no window within " << kStartLimit.count() << " s";

  const StartGeometry geometry = PrimaryStartGeometry();
  const UINT dpi = GetDpiForWindow(window);
  const RECT expected = ScaledRect(geometry.origin, geometry.size, dpi);
  EXPECT_TRUE(Same(WindowRect(window), expected))
      << "window at " << Text(WindowRect(window)) << ", start geometry " << Text(expected);

  const probe::Film film = probe::Film::Record(window, 15s, [](const probe::Shot& shot) {
    return probe::Share(shot, probe::kPage) > 0.6;  // the notice screen: the opening is over
  });
  ASSERT_FALSE(film.shots.empty());
  // The shots of a failed run are kept beside the test, to look at.
  struct KeepOnFailure {
    const probe::Film& film;
    ~KeepOnFailure() {
      if (HasFailure()) film.Save(win32::ExecutableFolder() + L"\\program_test_shots");
    }
  } keep{film};
  const double ratio = dpi / 96.0;
  // Under Wine, Direct2D draws through software OpenGL: frames come far apart, and a shot shows whichever
  // was drawn last. So the shots are told apart by what they show, not by when they were taken.
  std::vector<const probe::Shot*> opening;
  for (const probe::Shot& shot : film.shots) {
    if (probe::Share(shot, probe::kNight) > 0.5) opening.push_back(&shot);
  }
  ASSERT_FALSE(opening.empty()) << "the opening's dark background never showed\n" << film.Describe();

  // The logo's tile: one square of the brand colour, centred across the window. A shot taken before the
  // logo faded in may show the bar's fill alone, a block three pixels high.
  std::optional<RECT> tile;
  for (const probe::Shot* shot : opening) {
    tile = probe::TallestBlock(*shot, probe::kBrand, static_cast<int>(20 * ratio));
    if (tile && tile->bottom - tile->top >= 20 * ratio) break;
    tile.reset();
  }
  ASSERT_TRUE(tile) << "no logo tile during the opening\n" << film.Describe();
  const LONG tile_width = tile->right - tile->left;
  const LONG tile_height = tile->bottom - tile->top;
  EXPECT_NEAR(tile_width, 132 * ratio, 10 * ratio) << Text(*tile);
  EXPECT_NEAR(tile_height, tile_width, 4) << Text(*tile);
  EXPECT_NEAR((tile->left + tile->right) / 2.0, opening.front()->width / 2.0, 3) << Text(*tile);

  // The progress bar below it: a track 168 pixels long and 3 high, centred, that the brand colour fills
  // (from its left edge, or as a sweeping segment while the program waits). Only what lies within the
  // track counts: Wine's Direct2D has no layers, so the bar's rounded clip does not hold there.
  std::optional<probe::Band> track;
  for (const probe::Shot* shot : opening) {
    track = probe::FindBand(*shot, probe::kTrack, tile->bottom + static_cast<int>(30 * ratio),
                            static_cast<int>(140 * ratio), static_cast<int>(170 * ratio), 3);
    if (track) break;
  }
  ASSERT_TRUE(track) << "no progress bar during the opening\n" << film.Describe();
  EXPECT_NEAR(track->left + track->length / 2.0, opening.front()->width / 2.0, 3 * ratio);
  EXPECT_LE(track->height, 4 * ratio);
  // The bar fills from its left edge. Wine's first Direct2D drawing takes seconds while the opening's
  // timers run on, so the opening may be waiting by its first frames after that: its segment then sweeps
  // in from the left of the track, which Wine draws there, unclipped.
  const int segment = static_cast<int>(56 * ratio);
  const probe::Band bar{track->left - segment, track->top, track->length + segment, track->height};
  int fill = 0;
  for (const probe::Shot* shot : opening) fill = std::max(fill, probe::LongestRunWithin(*shot, probe::kBrand, bar));
  EXPECT_GE(fill, 20 * ratio) << "the bar never filled";

  // Then the notice screen, on the light page, for good: the missing runtime is not a failure to start.
  const probe::Shot& last = film.shots.back();
  EXPECT_GT(probe::Share(last, probe::kPage), 0.6) << film.Describe();
  EXPECT_GT(probe::Count(last, probe::kBrand), 200) << "no install button";
  EXPECT_GT(probe::Count(last, probe::kNight), 100) << "no title";
  std::this_thread::sleep_for(1s);
  EXPECT_GT(probe::Share(probe::Shot::Take(window), probe::kPage), 0.6);
  EXPECT_FALSE(program.Exit(0ms)) << "the program ended";
}

TEST_F(ProgramTest, SecondStartEndsAtOnceAndBringsTheFirstWindowForward) {
  Program first;
  const HWND window = first.WaitForWindow();
  ASSERT_NE(window, nullptr);

  probe::ForegroundWindow other;
  ASSERT_TRUE(other.TakeForeground());
  ASSERT_NE(GetForegroundWindow(), window);

  Program second;
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Exit(kExitLimit), std::optional<DWORD>(0));
  const auto limit = Clock::now() + 3s;
  while (GetForegroundWindow() != window && Clock::now() < limit) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(GetForegroundWindow(), window);
  EXPECT_EQ(first.Window(), window) << "the first window went away";
}

// Wine has no web view runtime: the window keeps an address of the site for when its site opens, and
// the second start's exit code says whether the address was taken.
TEST_F(ProgramTest, ASecondStartsAddressIsTakenWhenItIsTheSitesAndRefusedOtherwise) {
  Program first;
  const HWND window = first.WaitForWindow();
  ASSERT_NE(window, nullptr);

  Program refused(L"--adresse=https://example.org/");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused.Exit(kExitLimit), std::optional<DWORD>(2));
  Program taken(L"" QT_SERVICE_ADDRESS L"projets");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken.Exit(kExitLimit), std::optional<DWORD>(0));
  EXPECT_EQ(first.Window(), window) << "the first window went away";
}

TEST_F(ProgramTest, PlacementSavedAtCloseComesBackAtTheNextStart) {
  const RECT moved{60, 40, 1040, 700};
  {
    Program program;
    const HWND window = program.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SetWindowPos(window, nullptr, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top,
                             SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(Same(WindowRect(window), moved)) << Text(WindowRect(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(program.Exit(kExitLimit), std::optional<DWORD>(0));
  }
  const std::optional<WINDOWPLACEMENT> saved = placement::Load();
  ASSERT_TRUE(saved) << "nothing saved under the current user";
  EXPECT_TRUE(Same(saved->rcNormalPosition, moved)) << Text(saved->rcNormalPosition);

  Program again;
  const HWND window = again.WaitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Same(WindowRect(window), moved)) << Text(WindowRect(window));
  EXPECT_FALSE(IsZoomed(window));
}

}  // namespace

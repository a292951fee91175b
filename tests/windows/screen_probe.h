// What is on the screen where a window is, read back as a user would see it, and the few questions the
// tests ask of it: how much of a colour, where, in what shape. Colours are matched with a tolerance, since
// text and edges are drawn differently from one system to another.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32/win32.h"

namespace probe {

using Clock = std::chrono::steady_clock;

// 0xRRGGBB.
inline constexpr std::uint32_t kNight = 0x1B1917;  // the opening's background
inline constexpr std::uint32_t kPage = 0xF7F5F2;   // the notice screens' page
inline constexpr std::uint32_t kBrand = 0xB45A34;  // logo tile, progress bar, buttons

// The client area of a window, as the screen shows it: 0xRRGGBB per pixel, rows top to bottom.
struct Shot {
  static Shot Take(HWND window);

  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  Clock::duration at{};  // since the film started
};

int Count(const Shot& shot, std::uint32_t colour);
double Share(const Shot& shot, std::uint32_t colour);

// The tallest band of rows that each hold a run of at least `min_run` pixels of the colour, and the
// extent of those runs: a filled shape, told apart from thin lines of the same colour.
std::optional<RECT> TallestBlock(const Shot& shot, std::uint32_t colour, int min_run);

inline constexpr std::uint32_t kTrack = 0x2A2724;  // the progress bar's track

// A horizontal band of one colour: where it starts, how long and how many rows high.
struct Band {
  int left = 0;
  int top = 0;
  int length = 0;
  int height = 0;
};
// The first band at or below `first_row` whose rows hold a run of the colour between `min_length` and
// `max_length` pixels long, matched within `tolerance` per channel. Lines that cross the whole window (a
// grid) are too long to be taken for it.
std::optional<Band> FindBand(const Shot& shot, std::uint32_t colour, int first_row, int min_length, int max_length,
                             int tolerance);
// The longest run of the colour inside the band's rows and columns.
int LongestRunWithin(const Shot& shot, std::uint32_t colour, const Band& band);

// Shots of a window taken one after another until one answers `done` or the time is up.
struct Film {
  static Film Record(HWND window, Clock::duration limit, const std::function<bool(const Shot&)>& done);

  // One line per shot: its time and how much of each colour it holds.
  std::string Describe() const;
  // Writes every shot as a PPM picture named by its time into `folder`, to look at when a test fails.
  void Save(const std::wstring& folder) const;

  std::vector<Shot> shots;
};

// A window of the test's own that holds the foreground while it lives.
class ForegroundWindow {
 public:
  ForegroundWindow();
  ~ForegroundWindow();
  ForegroundWindow(const ForegroundWindow&) = delete;
  ForegroundWindow& operator=(const ForegroundWindow&) = delete;

  bool TakeForeground();

 private:
  HWND window_ = nullptr;
};

}  // namespace probe

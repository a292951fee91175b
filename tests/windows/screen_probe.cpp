/*
 * Reads the screen where a window lies into plain pixel arrays and answers questions about colour
 * and shape from those arrays alone. Shot::Take makes the copy; Film::Record repeats it over time
 * and keeps each result with its time. Every colour question ends in Matches, either over all
 * pixels or through LongestRunIn, which scans one row and gives the shape searches their runs.
 * ForegroundWindow stands apart: it shares no state with the shots and only takes the foreground
 * from another window.
 */
#include "screen_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace probe {
namespace {

// Per channel: enough for blending and font smoothing, far less than between any two colours tested.
constexpr int kTolerance = 14;

// Compares the low three bytes one by one and ignores the top byte. The opening's background
// 0x1B1917 and the track 0x2A2724 differ by 15, 14 and 13, so at the default tolerance of 14 a
// single channel tells them apart; a search for the track needs a smaller tolerance.
bool Matches(std::uint32_t pixel, std::uint32_t colour, int tolerance = kTolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((colour >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// Must not be copied, as both copies would release the same handle.
template <typename Handle, auto release>
struct Owned {
  Handle handle;
  ~Owned() {
    if (handle) release(handle);
  }
};

void ReleaseScreen(HDC dc) { ReleaseDC(nullptr, dc); }

}  // namespace

Shot Shot::Take(HWND window) {
  Shot shot;
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  shot.width = client.right;
  shot.height = client.bottom;
  if (shot.width <= 0 || shot.height <= 0) return shot;

  // This is the whole screen's device context, so whatever covers the window is in the shot too.
  const Owned<HDC, ReleaseScreen> screen{GetDC(nullptr)};
  const Owned<HDC, DeleteDC> memory{CreateCompatibleDC(screen.handle)};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const Owned<HBITMAP, DeleteObject> bitmap{CreateDIBSection(screen.handle, &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
  // The shot returned here has its size but no pixels.
  if (!memory.handle || !bitmap.handle) return shot;
  const HGDIOBJ previous = SelectObject(memory.handle, bitmap.handle);
  BitBlt(memory.handle, 0, 0, shot.width, shot.height, screen.handle, origin.x, origin.y, SRCCOPY);
  // GDI may batch the copy; the flush completes it before the bits are read directly.
  GdiFlush();
  const auto* rows = static_cast<const std::uint32_t*>(bits);
  shot.pixels.assign(rows, rows + static_cast<std::size_t>(shot.width) * shot.height);
  for (std::uint32_t& pixel : shot.pixels) pixel &= 0xFFFFFF;
  // A bitmap cannot be deleted while selected, so the old one goes back before the owners above
  // release their handles.
  SelectObject(memory.handle, previous);
  return shot;
}

int Count(const Shot& shot, std::uint32_t colour) {
  return static_cast<int>(
      std::count_if(shot.pixels.begin(), shot.pixels.end(), [colour](std::uint32_t p) { return Matches(p, colour); }));
}

double Share(const Shot& shot, std::uint32_t colour) {
  return shot.pixels.empty() ? 0.0 : static_cast<double>(Count(shot, colour)) / static_cast<double>(shot.pixels.size());
}

namespace {

// The longest run of the colour in a row between two columns: its start and length.
std::pair<int, int> LongestRunIn(const Shot& shot, std::uint32_t colour, int y, int tolerance = kTolerance,
                                 int from = 0, int to = -1) {
  // A negative end stands for the full width.
  if (to < 0) to = shot.width;
  std::pair<int, int> longest{0, 0};
  int run = 0;
  for (int x = std::max(from, 0); x < std::min(to, shot.width); ++x) {
    run = Matches(shot.pixels[static_cast<std::size_t>(y) * shot.width + x], colour, tolerance) ? run + 1 : 0;
    // A run of 4 ending at x = 9 starts at 9 + 1 - 4 = 6. Of equal runs the leftmost is kept.
    if (run > longest.second) longest = {x + 1 - run, run};
  }
  return longest;
}

}  // namespace

std::optional<RECT> TallestBlock(const Shot& shot, std::uint32_t colour, int min_run) {
  std::optional<RECT> tallest;
  std::optional<RECT> band;
  // One row past the last counts as empty, which closes a band that reaches the bottom edge.
  for (int y = 0; y <= shot.height; ++y) {
    const auto [left, length] = y < shot.height ? LongestRunIn(shot, colour, y) : std::pair<int, int>{0, 0};
    if (length >= min_run) {
      if (!band) band = RECT{left, y, left + length, y};
      band->left = std::min<LONG>(band->left, left);
      band->right = std::max<LONG>(band->right, left + length);
      // The bottom is exclusive: rows 10 to 12 give top 10, bottom 13, height 3.
      band->bottom = y + 1;
      continue;
    }
    if (band && (!tallest || band->bottom - band->top > tallest->bottom - tallest->top)) tallest = band;
    band.reset();
  }
  return tallest;
}

std::optional<Band> FindBand(const Shot& shot, std::uint32_t colour, int first_row, int min_length, int max_length,
                             int tolerance) {
  std::optional<Band> band;
  for (int y = std::max(first_row, 0); y < shot.height; ++y) {
    // Only the row's longest run is judged, so a longer run elsewhere in the row hides one that
    // would fit.
    const auto [left, length] = LongestRunIn(shot, colour, y, tolerance);
    const bool fits = length >= min_length && length <= max_length;
    // Left and length stay those of the first fitting row; later rows add only height.
    if (fits && !band) band = Band{left, y, length, 0};
    if (fits && band) {
      ++band->height;
      continue;
    }
    if (band) break;
  }
  return band;
}

int LongestRunWithin(const Shot& shot, std::uint32_t colour, const Band& band) {
  int longest = 0;
  for (int y = band.top; y < std::min(band.top + band.height, shot.height); ++y) {
    // Columns outside the shot are clamped, so a band may start left of the window.
    longest = std::max(longest, LongestRunIn(shot, colour, y, kTolerance, band.left, band.left + band.length).second);
  }
  return longest;
}

Film Film::Record(HWND window, Clock::duration limit, const std::function<bool(const Shot&)>& done) {
  Film film;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < limit && IsWindow(window)) {
    Shot shot = Shot::Take(window);
    shot.at = Clock::now() - start;
    // Asked before the move below, which empties the shot. The shot that ends the film is kept as
    // its last.
    const bool last = done(shot);
    film.shots.push_back(std::move(shot));
    if (last) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return film;
}

std::string Film::Describe() const {
  std::string text;
  for (const Shot& shot : shots) {
    char line[160];
    std::snprintf(line, sizeof(line), "%6lld ms  %dx%d  night %.2f  page %.2f  brand %d\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shot.at).count()),
                  shot.width, shot.height, Share(shot, kNight), Share(shot, kPage), Count(shot, kBrand));
    text += line;
  }
  return text;
}

void Film::Save(const std::wstring& folder) const {
  // Fails harmlessly when the folder exists; files of the same name are then overwritten.
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const Shot& shot : shots) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(shot.at).count();
    const std::wstring path = folder + L"\\" + std::to_wstring(ms) + L".ppm";
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) continue;
    std::fprintf(file, "P6\n%d %d\n255\n", shot.width, shot.height);
    for (const std::uint32_t pixel : shot.pixels) {
      // Each cast keeps the low eight bits: 0xB45A34 is written as B4, 5A, 34, the order PPM
      // expects.
      const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
      std::fwrite(rgb, 1, sizeof(rgb), file);
    }
    std::fclose(file);
  }
}

ForegroundWindow::ForegroundWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuenloreTesseTestForeground";
  // From the second instance on this fails because the class is already registered, and the window
  // is created from that registration.
  RegisterClassW(&wc);
  window_ = CreateWindowExW(0, wc.lpszClassName, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                            wc.hInstance, nullptr);
}

ForegroundWindow::~ForegroundWindow() {
  // Windows lets only the thread that created a window destroy it.
  if (window_) DestroyWindow(window_);
}

bool ForegroundWindow::TakeForeground() {
  if (!window_) return false;
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  // The system can refuse the request, so the answer comes from who really holds the foreground
  // once the pending messages are handled.
  return GetForegroundWindow() == window_;
}

}  // namespace probe

// Monitors, their work areas and DPI, and the DPI arithmetic of MulDiv.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace {

// Keeps the list of monitors and the desktop settings that the Win32 query functions answer from.
// The list is parsed from an environment variable on first need, or a single default monitor
// stands in, and SetMonitors can replace it. Queries work on a copy taken under the lock, so they
// may call one another without deadlock. A monitor's handle is its position in the list plus one,
// and the first monitor is the primary one.
constexpr LONG kMaxCoordinate = 1'000'000;
constexpr LONG kDefaultPanel = 40;
constexpr UINT kMinDpi = 48;
constexpr UINT kMaxDpi = 960;

// The panel takes its height from the bottom of the work area: 1080 rows with a panel of 40 leave
// a work area ending at 1040.
Monitor MakeMonitor(RECT bounds, UINT dpi, LONG panel) {
  RECT work = bounds;
  work.bottom -= panel;
  return Monitor{bounds, work, dpi};
}

std::vector<Monitor> DefaultMonitors() { return {MakeMonitor(RECT{0, 0, 1920, 1080}, 96, kDefaultPanel)}; }

// Reads "WxH+X+Y@DPI[/PANEL]" piece by piece.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool Eat(char c) {
    if (text_.empty() || text_.front() != c) return false;
    text_.remove_prefix(1);
    return true;
  }
  std::optional<LONG> Number() {
    LONG value = 0;
    std::size_t digits = 0;
    while (digits < text_.size() && text_[digits] >= '0' && text_[digits] <= '9') {
      value = value * 10 + (text_[digits] - '0');
      // Checked after each digit, so the value is at most 10,000,009 before it is refused and
      // cannot overflow, however many digits follow. A failed read consumes nothing.
      if (value > kMaxCoordinate) return std::nullopt;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    text_.remove_prefix(digits);
    return value;
  }
  // "+N", "-N" or "+-N".
  std::optional<LONG> Offset() {
    bool negative = false;
    if (Eat('-')) {
      negative = true;
    } else if (Eat('+')) {
      negative = Eat('-');
    } else {
      return std::nullopt;
    }
    const std::optional<LONG> n = Number();
    if (!n) return std::nullopt;
    return negative ? -*n : *n;
  }
  bool AtEnd() const { return text_.empty(); }

 private:
  // The part not read yet. It views the caller's text, which must outlive the cursor.
  std::string_view text_;
};

// "2560x1440+1920+0@144/48" gives bounds from (1920, 0) to (4480, 1440), a work area ending at
// 1392 and 144 DPI. Anything left over after the last number makes the text invalid.
std::optional<Monitor> ParseMonitor(std::string_view text) {
  Cursor c(text);
  const std::optional<LONG> width = c.Number();
  if (!width || !c.Eat('x')) return std::nullopt;
  const std::optional<LONG> height = c.Number();
  if (!height) return std::nullopt;
  const std::optional<LONG> x = c.Offset();
  if (!x) return std::nullopt;
  const std::optional<LONG> y = c.Offset();
  if (!y || !c.Eat('@')) return std::nullopt;
  const std::optional<LONG> dpi = c.Number();
  // Without a slash there is no panel; the 40 pixels of the default monitor do not apply here.
  std::optional<LONG> panel = 0;
  if (c.Eat('/')) panel = c.Number();
  if (!dpi || !panel || !c.AtEnd()) return std::nullopt;
  // A panel lower than the monitor and a size above zero keep the work area from being empty.
  if (*width == 0 || *height == 0 || *panel >= *height || *dpi < static_cast<LONG>(kMinDpi) ||
      *dpi > static_cast<LONG>(kMaxDpi)) {
    return std::nullopt;
  }
  return MakeMonitor(RECT{*x, *y, *x + *width, *y + *height}, static_cast<UINT>(*dpi), *panel);
}

std::vector<Monitor> FromEnvironment() {
  const char* text = std::getenv("QUENLORE_MONITORS");
  if (text == nullptr || *text == '\0') return DefaultMonitors();
  // One malformed entry discards the whole list, not just that monitor.
  if (std::optional<std::vector<Monitor>> monitors = ParseMonitors(text)) return *std::move(monitors);
  std::fprintf(stderr, "QUENLORE_MONITORS ignored: expected WxH+X+Y@DPI[/PANEL] separated by ';'\n");
  return DefaultMonitors();
}

constexpr int kDefaultFontHeight = 12;

struct Screens {
  std::mutex mutex;
  // Kept apart from the current list so that SetMonitors with an empty list, or a reset, can
  // return to it without reading the variable again.
  std::optional<std::vector<Monitor>> environment;  // read once
  std::optional<std::vector<Monitor>> current;
  std::wstring font_family;
  int font_height = kDefaultFontHeight;
  bool client_area_animation = true;
};

Screens& S() {
  static Screens screens;
  return screens;
}

// Caller holds the lock.
const std::vector<Monitor>& EnvironmentLocked(Screens& s) {
  if (!s.environment) s.environment = FromEnvironment();
  return *s.environment;
}

// Returns a copy, so callers use it without the lock. It is never empty: parsing yields at least
// one monitor and SetMonitors replaces an empty list, which lets callers use front() unchecked.
std::vector<Monitor> Current() {
  Screens& s = S();
  std::lock_guard lock(s.mutex);
  if (!s.current) s.current = EnvironmentLocked(s);
  return *s.current;
}

// The added one keeps the first monitor's handle from being null.
HMONITOR HandleOf(std::size_t index) { return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(index + 1)); }

std::optional<Monitor> MonitorOf(HMONITOR handle) {
  const std::vector<Monitor> monitors = Current();
  const ULONG_PTR index = reinterpret_cast<ULONG_PTR>(handle);
  // Handles are positions, not identities: after SetMonitors an old handle names whichever monitor
  // now has that place, or none if the list is shorter.
  if (index == 0 || index > monitors.size()) return std::nullopt;
  return monitors[index - 1];
}

// Distance along one axis between [a0, a1) and [b0, b1); 0 when they overlap or touch.
std::int64_t Gap(LONG a0, LONG a1, LONG b0, LONG b1) {
  // Widened before subtracting, since the difference of two LONGs may not fit in a LONG.
  if (a1 <= b0) return std::int64_t{b0} - a1;
  if (b1 <= a0) return std::int64_t{a0} - b1;
  return 0;
}

// The square serves for comparing, so no root is taken: gaps of 80 and 30 give 6400 + 900 = 7300.
std::int64_t SquaredDistance(const RECT& a, const RECT& b) {
  const std::int64_t dx = Gap(a.left, a.right, b.left, b.right);
  const std::int64_t dy = Gap(a.top, a.bottom, b.top, b.bottom);
  return dx * dx + dy * dy;
}

std::int64_t IntersectionArea(const RECT& a, const RECT& b) {
  const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  // Both sides are tested because two negative ones would multiply to a positive area for
  // rectangles that do not meet.
  return w > 0 && h > 0 ? w * h : 0;
}

HMONITOR Fallback(const std::vector<Monitor>& monitors, const RECT& rect, DWORD flags) {
  if (monitors.empty() || flags == MONITOR_DEFAULTTONULL) return nullptr;
  // Flags other than null and nearest get the primary monitor.
  if (flags != MONITOR_DEFAULTTONEAREST) return HandleOf(0);
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < monitors.size(); ++i) {
    // A strict comparison keeps the earlier monitor when two are equally near.
    if (SquaredDistance(monitors[i].bounds, rect) < SquaredDistance(monitors[nearest].bounds, rect)) nearest = i;
  }
  return HandleOf(nearest);
}

}  // namespace

std::optional<std::vector<Monitor>> ParseMonitors(std::string_view text) {
  std::vector<Monitor> monitors;
  while (true) {
    const std::size_t end = text.find(';');
    // With no further semicolon, end is npos and substr takes the whole rest. An empty piece is no
    // monitor, so empty text or a trailing semicolon fails the whole list.
    const std::optional<Monitor> monitor = ParseMonitor(text.substr(0, end));
    if (!monitor) return std::nullopt;
    monitors.push_back(*monitor);
    if (end == std::string_view::npos) return monitors;
    text.remove_prefix(end + 1);
  }
}

void SetMonitors(std::vector<Monitor> monitors) {
  Screens& s = S();
  std::lock_guard lock(s.mutex);
  if (monitors.empty()) monitors = EnvironmentLocked(s);
  s.current = std::move(monitors);
}

std::vector<Monitor> Monitors() { return Current(); }

void SetInterfaceFont(std::wstring_view family, int pixel_height) {
  Screens& s = S();
  std::lock_guard lock(s.mutex);
  // Cut to leave room for the terminating null: NonClientMetrics copies the name into the fixed
  // lfFaceName array without checking its length, and relies on the zeroed rest to end it.
  s.font_family = family.substr(0, LF_FACESIZE - 1);
  s.font_height = pixel_height > 0 ? pixel_height : kDefaultFontHeight;
}

bool ClientAreaAnimation() {
  Screens& s = S();
  std::lock_guard lock(s.mutex);
  return s.client_area_animation;
}

UINT DpiForMonitor(HMONITOR monitor) {
  const std::optional<Monitor> m = MonitorOf(monitor);
  // An unknown or null handle gets the default DPI instead of an error.
  return m ? m->dpi : USER_DEFAULT_SCREEN_DPI;
}

namespace detail {

HMONITOR PrimaryMonitor() { return HandleOf(0); }

RECT VirtualScreen() {
  const std::vector<Monitor> monitors = Current();
  RECT all = monitors.front().bounds;
  // Coordinates may be negative: monitors at (0, 0, 1920, 1080) and (-1280, 0, 0, 1024) give
  // (-1280, 0, 1920, 1080).
  for (const Monitor& monitor : monitors) {
    const RECT& b = monitor.bounds;
    all = RECT{std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
               std::max(all.bottom, b.bottom)};
  }
  return all;
}

void ResetMonitors() {
  Screens& s = S();
  std::lock_guard lock(s.mutex);
  // The next query fills this again from the remembered environment list, so a variable changed
  // meanwhile has no effect.
  s.current.reset();
  s.font_family.clear();
  s.font_height = kDefaultFontHeight;
  s.client_area_animation = true;
}

bool SetClientAreaAnimationValue(bool on) {
  Screens& s = S();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.client_area_animation, on);
}

NONCLIENTMETRICSW NonClientMetrics() {
  LOGFONTW font{};
  {
    Screens& s = S();
    std::lock_guard lock(s.mutex);
    // Windows reads a negative height as the character height and a positive one as the cell
    // height, which includes internal leading.
    font.lfHeight = -s.font_height;
    font.lfWeight = 400;
    std::copy(s.font_family.begin(), s.font_family.end(), font.lfFaceName);
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  metrics.lfCaptionFont = metrics.lfSmCaptionFont = metrics.lfMenuFont = metrics.lfStatusFont = metrics.lfMessageFont =
      font;
  return metrics;
}

}  // namespace detail
}  // namespace win32model

using namespace win32model;

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  // The point becomes the one pixel it covers, so the right and bottom edges of a monitor stay
  // exclusive: x = 1920 is not on a monitor spanning 0 to 1920.
  const RECT pixel{point.x, point.y, detail::Plus(point.x, 1), detail::Plus(point.y, 1)};
  return MonitorFromRect(&pixel, flags);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (rect == nullptr) return nullptr;
  // An empty rectangle stands for its corner point.
  const RECT area{rect->left, rect->top, std::max(rect->right, detail::Plus(rect->left, 1)),
                  std::max(rect->bottom, detail::Plus(rect->top, 1))};
  const std::vector<Monitor> monitors = Current();
  std::int64_t best_area = 0;
  HMONITOR best = nullptr;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::int64_t overlap = IntersectionArea(monitors[i].bounds, area);
    // The largest overlap wins, and the earlier monitor on a tie. With monitors meeting at x =
    // 1920, a rectangle from 1900 to 2000 and 100 high covers 2000 pixels of the left one and 8000
    // of the right, so the right one is chosen.
    if (overlap > best_area) {
      best_area = overlap;
      best = HandleOf(i);
    }
  }
  return best ? best : Fallback(monitors, area, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  const std::optional<Monitor> m = MonitorOf(monitor);
  // The caller must set cbSize beforehand. A larger structure is accepted, but just the
  // MONITORINFO fields are filled; on failure nothing is written.
  if (info == nullptr || info->cbSize < sizeof(MONITORINFO) || !m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = m->bounds;
  info->rcWork = m->work;
  info->dwFlags = monitor == HandleOf(0) ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT) {
  if (action == SPI_GETWORKAREA && data != nullptr) {
    *static_cast<RECT*>(data) = Current().front().work;
    return TRUE;
  }
  // Both the parameter and the structure's own cbSize must match exactly, because the whole
  // structure is overwritten.
  if (action == SPI_GETNONCLIENTMETRICS && data != nullptr && param == sizeof(NONCLIENTMETRICSW) &&
      static_cast<NONCLIENTMETRICSW*>(data)->cbSize == sizeof(NONCLIENTMETRICSW)) {
    *static_cast<NONCLIENTMETRICSW*>(data) = detail::NonClientMetrics();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

int GetSystemMetrics(int index) {
  const RECT screen = detail::VirtualScreen();
  switch (index) {
    case SM_XVIRTUALSCREEN:
      return screen.left;
    case SM_YVIRTUALSCREEN:
      return screen.top;
    case SM_CXVIRTUALSCREEN:
      return detail::Minus(screen.right, screen.left);
    case SM_CYVIRTUALSCREEN:
      return detail::Minus(screen.bottom, screen.top);
    default:
      return 0;
  }
}

// Scales through 64 bits so the product cannot overflow: MulDiv(12, 144, 96) is (1728 + 48) / 96 =
// 18. A zero denominator or a result outside int gives -1, which a valid result can also be.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = std::int64_t{number} * numerator;
  const bool negative = (product < 0) != (denominator < 0);
  // Working on unsigned magnitudes makes rounding the same on both sides of zero: -5 * 1 / 2
  // becomes (5 + 1) / 2 = 3, then -3. Subtracting from 0 after the cast also handles the lowest
  // int, whose negative does not fit in an int.
  const std::uint64_t magnitude = product < 0 ? 0 - static_cast<std::uint64_t>(product) : product;
  const std::uint64_t divisor = denominator < 0 ? 0 - static_cast<std::uint64_t>(std::int64_t{denominator})
                                                : static_cast<std::uint64_t>(denominator);
  // Halves round away from zero.
  const std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
  // The negative side reaches one further: a magnitude of 2147483648 is valid as the lowest int
  // but too large as a positive result.
  if (quotient > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0)) return -1;
  return negative ? static_cast<int>(0 - quotient) : static_cast<int>(quotient);
}

// Feeds arbitrary stored values to the placement check and the window model. Whatever a value says, the
// model takes it without overflowing; a value the check accepts gives a window that shows at its very
// normal rectangle, with a client area.
#include <cstdlib>

#include "window_placement.h"

namespace {

constexpr wchar_t kClass[] = L"PLACEMENT_FUZZ";

HWND NewWindow() {
  static const ATOM registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = kClass;
    return RegisterClassW(&window_class);
  }();
  if (registered == 0) std::abort();
  return CreateWindowExW(0, kClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
}

// What a window goes through with its placement: shown, measured, moved, maximized and restored.
void Exercise(HWND window) {
  ShowWindow(window, SW_SHOWNORMAL);
  RECT rect{};
  GetWindowRect(window, &rect);
  GetClientRect(window, &rect);
  MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  GetDpiForWindow(window);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ShowWindow(window, SW_SHOWMAXIMIZED);
  ShowWindow(window, SW_RESTORE);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<WINDOWPLACEMENT> stored = placement::Decode(data, size);
  if (!stored) return 0;
  MonitorFromRect(&stored->rcNormalPosition, MONITOR_DEFAULTTONEAREST);

  const HWND unchecked = NewWindow();
  WINDOWPLACEMENT raw = *stored;
  raw.showCmd = SW_HIDE;
  SetWindowPlacement(unchecked, &raw);
  Exercise(unchecked);
  DestroyWindow(unchecked);

  if (!placement::IsWorthApplying(*stored)) return 0;
  const HWND window = NewWindow();
  placement::Apply(window, *stored);
  ShowWindow(window, SW_SHOWNORMAL);
  RECT rect{};
  RECT client{};
  if (!IsWindowVisible(window) || !GetWindowRect(window, &rect) || !Same(rect, stored->rcNormalPosition) ||
      !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) {
    std::abort();
  }
  Exercise(window);
  DestroyWindow(window);
  return 0;
}

#include "win32_window.h"

#include "engine/engine.h"
#include "win32/module.h"

namespace {

// Shared by every window object of the process: the class lives as long as any of them does.
int live_windows = 0;
bool class_registered = false;

constexpr WORD kIconResource = 101;
// Older SDK headers lack DWMWA_USE_IMMERSIVE_DARK_MODE.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Looked up by name: systems before Windows 10 1607 do not have it.
void EnableNonClientDpiScalingIfOffered(HWND window) {
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  const win32::Module user32(L"User32.dll");
  if (const auto enable = user32.Find<EnableNonClientDpiScalingFunction>("EnableNonClientDpiScaling")) enable(window);
}

int Scaled(int logical, double scale) { return static_cast<int>(logical * scale); }

}  // namespace

Win32Window::Win32Window() { ++live_windows; }

// A derived object is gone by now, so only the base OnTeardown runs here.
Win32Window::~Win32Window() {
  Destroy();
  if (--live_windows == 0 && class_registered) {
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    class_registered = false;
  }
}

bool Win32Window::Open(const std::wstring& title, POINT origin, SIZE size) {
  Destroy();

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!class_registered) {
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = WindowProcedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kClassName;
    RegisterClassW(&window_class);
    class_registered = true;
  }

  // The logical origin stands in for the screen point: near enough to pick the monitor.
  HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
  const double scale = engine::GetDpiForMonitor(monitor) / 96.0;
  HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scaled(origin.x, scale),
                                Scaled(origin.y, scale), Scaled(size.cx, scale), Scaled(size.cy, scale), nullptr,
                                nullptr, instance, this);
  if (!window) return false;

  ApplySystemTheme(window);
  return OnOpened();
}

void Win32Window::AttachContent(HWND content) {
  content_ = content;
  SetParent(content_, Handle());
  FitContent();
  SetFocus(content_);
}

void Win32Window::FitContent() {
  const RECT area = ClientArea();
  MoveWindow(content_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

RECT Win32Window::ClientArea() const {
  RECT area{};
  GetClientRect(Handle(), &area);
  return area;
}

void Win32Window::ApplySystemTheme(HWND window) {
  DWORD light_theme = 0;
  DWORD size = sizeof(light_theme);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light_theme, &size) != ERROR_SUCCESS) {
    return;
  }
  const BOOL dark = light_theme == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      OnTeardown();
      if (quit_on_destroy_) PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (content_) FitContent();
      return 0;
    case WM_ACTIVATE:
      if (content_) SetFocus(content_);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientDpiScalingIfOffered(window);
    self->window_ = WindowHandle(window);
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The window's last message: nothing reaches the object after it, and the handle is the system's to
    // free. The content was a child and is gone already.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_.Release();
    self->content_ = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->HandleMessage(window, message, wparam, lparam);
}

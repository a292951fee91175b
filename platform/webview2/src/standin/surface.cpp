#include "surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "this_module.h"

namespace webview2::standin {
namespace {

constexpr wchar_t kClassName[] = L"QuenloreWebView2Standin";

// The zoom steps of the browser's own Ctrl +/- keys.
constexpr std::array<double, 17> kZoomSteps{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                            1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

// Registered once for the process; the class outlives every window of it.
bool RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ThisModule();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kClassName;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

COREWEBVIEW2_KEY_EVENT_KIND KindOf(UINT message) {
  switch (message) {
    case WM_KEYUP:
      return COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    case WM_SYSKEYDOWN:
      return COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    case WM_SYSKEYUP:
      return COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    default:
      return COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  }
}

// The key message's flags, as the SDK spells them out.
COREWEBVIEW2_PHYSICAL_KEY_STATUS StatusOf(LPARAM lparam) {
  const auto bits = static_cast<UINT>(lparam);
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  status.RepeatCount = bits & 0xFFFF;
  status.ScanCode = (bits >> 16) & 0xFF;
  status.IsExtendedKey = (bits >> 24) & 1;
  status.IsMenuKeyDown = (bits >> 29) & 1;
  status.WasKeyDown = (bits >> 30) & 1;
  status.IsKeyReleased = (bits >> 31) & 1;
  return status;
}

bool Held(int key) { return GetKeyState(key) < 0; }

// WebView2 reports a key as an accelerator when Ctrl or Alt is held or the key makes no character.
bool IsAccelerator(UINT key) { return Held(VK_CONTROL) || Held(VK_MENU) || MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0; }

COLORREF ColourRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Dark text on light pages, light text on dark ones.
COLORREF InkFor(std::uint32_t rgb) {
  const double luminance = 0.2126 * ((rgb >> 16) & 0xFF) + 0.7152 * ((rgb >> 8) & 0xFF) + 0.0722 * (rgb & 0xFF);
  return luminance < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

}  // namespace

ChildWindow::ChildWindow(scripted::Page& page, ColourOf colour_of) : page_(page), colour_of_(std::move(colour_of)) {
  if (!RegisterWindowClass(&ChildWindow::Procedure) || !IsWindow(page.record.parent)) return;
  const DWORD visible = page.record.visible ? WS_VISIBLE : 0;
  window_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | visible, 0, 0, 0, 0, page.record.parent,
                            nullptr, ThisModule(), this);
}

ChildWindow::~ChildWindow() {
  if (window_ == nullptr) return;
  // Messages that DestroyWindow sends find nobody.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void ChildWindow::Show(bool visible) {
  if (visible) {
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    ShowWindow(window_, SW_HIDE);
  }
}

void ChildWindow::Place(const RECT& bounds) {
  SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChildWindow::Focus() { SetFocus(window_); }

// Also the window's text, which another process (a test) can read.
void ChildWindow::Update() {
  SetWindowTextW(window_, Description().c_str());
  InvalidateRect(window_, nullptr, FALSE);
}

std::wstring ChildWindow::Description() const {
  std::wstring text = page_.record.title + L"\n" + page_.record.source;
  if (page_.record.zoom_factor != 1.0) {
    text += L"\n" + std::to_wstring(std::lround(page_.record.zoom_factor * 100)) + L" %";
  }
  if (page_.record.reloads != 0) text += L"\n" + std::to_wstring(page_.record.reloads) + L" reload";
  if (!page_.record.keys.empty()) {
    const scripted::KeyRecord& key = page_.record.keys.back();
    text += L"\nkey " + std::to_wstring(key.key) + L" " + std::to_wstring(key.kind) +
            (key.handled ? L" handled" : L" unhandled");
  }
  return text;
}

LRESULT CALLBACK ChildWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<ChildWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<ChildWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // Gone with its parent: nothing of it is left to destroy.
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (self->window_ == nullptr) self->window_ = window;
  return self->OnMessage(message, wparam, lparam);
}

LRESULT ChildWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills it all
    case WM_LBUTTONDOWN:
      SetFocus(window_);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      OnKey(message, wparam, lparam);
      // What the system does with Alt and its keys (the window menu, Alt+F4) goes on as for any window.
      if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) break;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void ChildWindow::Paint() {
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window_, &paint);
  RECT client{};
  GetClientRect(window_, &client);
  const std::uint32_t colour = colour_of_(page_.record.source);
  const HBRUSH brush = CreateSolidBrush(ColourRef(colour));
  FillRect(dc, &client, brush);
  DeleteObject(brush);

  // Small, in a corner: a picture of the window is mostly the page's colour.
  const std::wstring text = Description();
  const HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, InkFor(colour));
  RECT margin = client;
  InflateRect(&margin, -8, -8);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &margin, DT_LEFT | DT_TOP | DT_NOPREFIX);
  SelectObject(dc, font);
  EndPaint(window_, &paint);
}

void ChildWindow::OnKey(UINT message, WPARAM wparam, LPARAM lparam) {
  const auto key = static_cast<UINT>(wparam);
  if (!IsAccelerator(key)) return;
  const COREWEBVIEW2_KEY_EVENT_KIND kind = KindOf(message);
  const bool down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
  std::function<void()> unhandled;
  // The page sees the modifiers as they were when the key went down.
  if (down) unhandled = [this, key, control = Held(VK_CONTROL)] { BrowserKey(key, control); };
  scripted::PressKey(page_.shared_from_this(), key, kind, StatusOf(lparam), static_cast<INT>(lparam),
                     std::move(unhandled));
  // After the key's delivery: the text then says what became of it.
  scripted::Deliver(page_.shared_from_this(), 0, [](const std::shared_ptr<scripted::Page>& page) {
    if (page->surface) page->surface->Update();
  });
}

void ChildWindow::BrowserKey(UINT key, bool control) {
  const std::shared_ptr<scripted::Page> page = page_.shared_from_this();
  if (key == VK_F5 || (key == 'R' && control)) {
    scripted::StartNavigation(page, page_.record.source);
    return;
  }
  if (!control) return;
  const double zoom = page_.record.zoom_factor;
  if (key == '0' || key == VK_NUMPAD0) {
    if (zoom != 1.0) scripted::ZoomByUser(page, 1.0);
  } else if (key == VK_OEM_PLUS || key == VK_ADD) {
    const auto* next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), zoom + 0.001);
    if (next != kZoomSteps.end()) scripted::ZoomByUser(page, *next);
  } else if (key == VK_OEM_MINUS || key == VK_SUBTRACT) {
    const auto* next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), zoom - 0.001);
    if (next != kZoomSteps.begin()) scripted::ZoomByUser(page, *std::prev(next));
  }
}

}  // namespace webview2::standin

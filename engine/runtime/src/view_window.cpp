#include "view_window.h"

#include "engine/image.h"
#include "engine_core.h"
#include "win32/objects.h"

namespace engine {
namespace {

constexpr wchar_t kViewClass[] = L"QUENLORE_MOTEUR_VUE";
constexpr wchar_t kParkingClass[] = L"QUENLORE_MOTEUR_ATTENTE";
constexpr UINT kSyncMetricsMessage = WM_APP + 1;
int view_windows = 0;

void RegisterClasses(WNDPROC procedure) {
  if (view_windows++ > 0) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kViewClass;
  RegisterClassW(&wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kParkingClass;
  RegisterClassW(&wc);
}

void UnregisterClasses() {
  if (--view_windows > 0) return;
  UnregisterClassW(kViewClass, GetModuleHandleW(nullptr));
  UnregisterClassW(kParkingClass, GetModuleHandleW(nullptr));
}

HCURSOR CursorOf(PointerShape shape) {
  return LoadCursorW(nullptr, shape == PointerShape::kClick ? IDC_HAND : IDC_ARROW);
}

}  // namespace

// A child window needs a parent from its creation: it waits in a hidden window of the engine's until
// the host places it in its own.
ViewWindow::ViewWindow(int width, int height, Platform& platform) : platform_(platform) {
  RegisterClasses(&ViewWindow::Procedure);
  parking_ = CreateWindowExW(0, kParkingClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!parking_) return;
  hwnd_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking_, nullptr,
                          GetModuleHandleW(nullptr), this);
}

ViewWindow::~ViewWindow() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (parking_) DestroyWindow(parking_);
  UnregisterClasses();
}

bool ViewWindow::Present(std::shared_ptr<const Image> frame, UINT dpi) {
  // Drawn before the view was hidden: showing it would only hold its memory.
  if (hidden_) return false;
  RECT client{};
  GetClientRect(hwnd_, &client);
  if (frame->Width() != client.right || frame->Height() != client.bottom || dpi != GetDpiForWindow(hwnd_)) {
    SyncMetrics();
    return false;
  }
  frame_ = std::move(frame);
  presented_dpi_ = dpi;
  ++presented_frames_;
  platform_.PublishFrame(hwnd_, frame_);
  InvalidateRect(hwnd_, nullptr, FALSE);
  return true;
}

void ViewWindow::SetHidden(bool hidden) {
  hidden_ = hidden;
  if (hidden) {
    frame_.reset();
    platform_.PublishFrame(hwnd_, nullptr);
  }
  if (core_) core_->SetVisible(!hidden);
}

void ViewWindow::SyncMetrics() {
  if (!core_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  core_->Resize(client.right, client.bottom, GetDpiForWindow(hwnd_));
}

void ViewWindow::SyncMetricsLater() { PostMessageW(hwnd_, kSyncMetricsMessage, 0, 0); }

void ViewWindow::SetPointerShape(PointerShape shape) {
  if (shape == pointer_shape_) return;
  pointer_shape_ = shape;
  SetCursor(CursorOf(shape));
}

void ViewWindow::RequestClose() {
  HWND top = GetParent(hwnd_);
  if (top) PostMessageW(top, WM_CLOSE, 0, 0);
}

LRESULT ViewWindow::AnswerSemantics() {
  if (!core_) return 0;
  if (!semantics_) {
    // The engine goes before the window, and tells it first (SetEngine): the mirror acts through the
    // window's engine of the moment.
    semantics_ = std::make_unique<SemanticsMirror>([this](SemanticsAction action, tk::SemanticsId id) {
      if (core_) core_->ActOnSemantics(action, id);
    });
    core_->StartSemantics();
  }
  return reinterpret_cast<LRESULT>(semantics_.get());
}

// Input lands where it was drawn: on the picture shown, whatever the monitor's scale is by now.
double ViewWindow::Ratio() const { return (presented_dpi_ ? presented_dpi_ : GetDpiForWindow(hwnd_)) / 96.0; }

LRESULT CALLBACK ViewWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) self->hwnd_ = nullptr;
  return self->HandleMessage(message, wparam, lparam);
}

void ViewWindow::Send(InputEvent event) {
  if (core_) core_->DeliverInput(std::move(event));
}

void ViewWindow::SendBack() {
  InputEvent event;
  event.kind = InputEvent::Kind::kBack;
  Send(std::move(event));
}

void ViewWindow::Pointer(InputEvent::Kind kind, LPARAM lparam) {
  InputEvent event;
  event.kind = kind;
  const double ratio = Ratio();
  event.x = GET_X_LPARAM(lparam) / ratio;
  event.y = GET_Y_LPARAM(lparam) / ratio;
  Send(std::move(event));
}

LRESULT ViewWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SHOWWINDOW:
      // Hidden behind the site for most of the program's life, its frames would only hold memory. Only the
      // view's own showing and hiding counts: its parent's says nothing of what covers it.
      if (lparam == 0) SetHidden(wparam == FALSE);
      return 0;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) SyncMetrics();
      return 0;
    case kSyncMetricsMessage:
      SyncMetrics();
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lparam) != HTCLIENT) return DefWindowProcW(hwnd_, message, wparam, lparam);
      SetCursor(CursorOf(pointer_shape_));
      return TRUE;
    case WM_MOUSEMOVE:
      Pointer(InputEvent::Kind::kPointerMove, lparam);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd_);
      Pointer(InputEvent::Kind::kPointerDown, lparam);
      return 0;
    case WM_LBUTTONUP:
      Pointer(InputEvent::Kind::kPointerUp, lparam);
      return 0;
    case WM_MOUSELEAVE:
      Pointer(InputEvent::Kind::kPointerLeave, lparam);
      return 0;
    case WM_MOUSEWHEEL: {
      InputEvent event;
      event.kind = InputEvent::Kind::kWheel;
      // One notch scrolls three lines of about 16 logical pixels, as desktop toolkits do.
      event.wheel_dy = -GET_WHEEL_DELTA_WPARAM(wparam) / static_cast<double>(WHEEL_DELTA) * 48.0;
      Send(std::move(event));
      return 0;
    }
    case WM_XBUTTONDOWN:
      if (HIWORD(wparam) == XBUTTON1) SendBack();
      return 0;
    case WM_SYSKEYDOWN:
      if (static_cast<int>(wparam) == VK_LEFT) {
        SendBack();
        return 0;
      }
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    // Keys come only to the window with the focus: while the site is shown, that is the web view.
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      InputEvent event;
      event.kind = message == WM_SETFOCUS ? InputEvent::Kind::kFocusIn : InputEvent::Kind::kFocusOut;
      Send(std::move(event));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
      InputEvent event;
      event.kind = message == WM_KEYDOWN ? InputEvent::Kind::kKeyDown : InputEvent::Kind::kKeyUp;
      event.key = static_cast<int>(wparam);
      event.shift = GetKeyState(VK_SHIFT) < 0;
      event.control = GetKeyState(VK_CONTROL) < 0;
      event.alt = GetKeyState(VK_MENU) < 0;
      Send(std::move(event));
      return 0;
    }
    case WM_GETOBJECT:
      // Windows' own ids go on to whoever answers them.
      if (win32::AsksForObject(lparam, win32::kSemanticsMirrorObjectId)) return AnswerSemantics();
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_CHAR: {
      InputEvent event;
      event.kind = InputEvent::Kind::kText;
      event.text = std::u32string(1, static_cast<char32_t>(wparam));
      Send(std::move(event));
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

}  // namespace engine

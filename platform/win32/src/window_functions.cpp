// The Win32 window functions over the window tree: they check their arguments, set the last error, and
// hand windows of other processes to the instance service.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace {

constexpr DWORD kErrorTlwWithChildStyle = 1406;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorInvalidIndex = 1413;
// A cursor's handle is its resource number above this.
constexpr ULONG_PTR kCursorHandles = 0x20000;

using detail::Find;
using detail::Window;

// Built at the first call and kept for the life of the process; Reset() clears its state and does
// not replace it.
detail::InstanceService& Instances() {
  static const std::unique_ptr<detail::InstanceService> service = detail::MakeInstanceService(detail::TreeForPeers());
  return *service;
}

HCURSOR g_cursor = nullptr;  // the arrow until SetCursor

// The mutex guards the value, and ActivationToken() hands out a copy, so no reference to the text
// escapes the lock.
struct Token {
  std::mutex mutex;
  std::string value;
};
Token& ProcessToken() {
  static Token token;
  return token;
}

// Windows waits for ever on another process's window; a process that never answers must not hang this one.
constexpr std::chrono::milliseconds kSendLimit{5000};

// A message to a window of another process: WM_COPYDATA only, whose data the service copies across.
std::optional<LRESULT> SendToOtherProcess(HWND hwnd, UINT message, LPARAM lparam, std::chrono::milliseconds timeout) {
  // The cast alone reads nothing; the data is dereferenced after the message is known to be
  // WM_COPYDATA.
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (message != WM_COPYDATA || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const std::optional<LRESULT> answer = Instances().CopyData(hwnd, *data, timeout);
  // An empty answer differs from an answer of 0: SendMessageW returns 0 for both, while
  // SendMessageTimeoutW tells them apart.
  if (!answer) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return answer;
}

// For functions that report a stale handle through the last error. Queries such as IsWindow and
// IsZoomed use Find and leave the last error alone.
Window* Require(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The window is checked before the index, so a stale handle with a bad index is reported as a bad
// handle.
Window* RequireIndex(HWND hwnd, int index, bool pointer_sized) {
  Window* w = Require(hwnd);
  if (w && !detail::IsLongIndex(index, pointer_sized)) {
    SetLastError(kErrorInvalidIndex);
    return nullptr;
  }
  return w;
}

// Returns 0 on failure, which a stored value may equal; a caller that must tell them apart clears
// the last error first and looks at it afterwards.
LONG_PTR GetLong(HWND hwnd, int index, bool pointer_sized) {
  const Window* w = RequireIndex(hwnd, index, pointer_sized);
  return w ? detail::ReadLong(*w, index) : 0;
}

LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, bool pointer_sized) {
  return RequireIndex(hwnd, index, pointer_sized) ? detail::WriteLong(hwnd, index, value) : 0;
}

// The answer of another process about its window; a process that could not be asked leaves a stale handle.
BOOL Answered(std::optional<BOOL> answer) {
  if (!answer) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return answer.value_or(FALSE);
}

// Maximized wins when both style bits are set. A child gets SW_SHOW whatever its bits say.
int InitialShowCommand(DWORD style, bool child) {
  if (child) return SW_SHOW;
  if (style & WS_MAXIMIZE) return SW_SHOWMAXIMIZED;
  if (style & WS_MINIMIZE) return SW_SHOWMINIMIZED;
  return SW_SHOW;
}

}  // namespace

// A null g_cursor reads as the arrow, whether it was never set or set to null by SetCursor.
HCURSOR CurrentCursor() { return g_cursor ? g_cursor : LoadCursorW(nullptr, IDC_ARROW); }

LPCWSTR CursorName(HCURSOR cursor) {
  const ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(cursor);
  // The reverse of LoadCursorW, which makes handles from 0x20001 to 0x2FFFF: 0x20005 gives
  // resource 5, and 0x20000 itself is no cursor.
  if (handle <= kCursorHandles || handle > kCursorHandles + 0xFFFF) return nullptr;
  return MAKEINTRESOURCEW(handle - kCursorHandles);
}

void SetActivationToken(std::string token) {
  const std::lock_guard lock(ProcessToken().mutex);
  ProcessToken().value = std::move(token);
}

std::string ActivationToken() {
  const std::lock_guard lock(ProcessToken().mutex);
  return ProcessToken().value;
}

// The token and the cursor live outside the tree, so ResetWindows does not reach them and they are
// cleared here.
void Reset() {
  Instances().Reset();
  SetActivationToken({});
  detail::ResetWindows();
  g_cursor = nullptr;
  detail::ResetQueue();
  detail::ResetTime();
  detail::ResetMonitors();
}

}  // namespace win32model

using namespace win32model;

// --- Classes --------------------------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
  // The pointer is tested before its fields. A class must be registered by a text name, so an atom
  // is refused.
  if (wc == nullptr || wc->lpszClassName == nullptr || detail::IsAtom(wc->lpszClassName) ||
      wc->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An atom of 0 is taken to mean that the name is in use.
  const ATOM atom = detail::AddClass(*wc);
  if (atom == 0) SetLastError(ERROR_CLASS_ALREADY_EXISTS);
  return atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  const detail::WindowClass* c = detail::FindClass(class_name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  detail::RemoveClass(*c);
  return TRUE;
}

// --- Windows --------------------------------------------------------------------------------------

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The class, a child's missing parent and a stale parent are checked in that order, each with
  // its own last error, before anything is created.
  detail::WindowClass* window_class = detail::FindClass(class_name);
  if (!window_class) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && parent == nullptr) {
    SetLastError(kErrorTlwWithChildStyle);
    return nullptr;
  }
  // This covers the owner of a top-level window as well as the parent of a child.
  if (parent != nullptr && !Require(parent)) return nullptr;
  // CREATESTRUCTW lists height before width and y before x, so the values stand in the reverse
  // order of the arguments.
  const HWND hwnd =
      detail::Create(*window_class, CREATESTRUCTW{param, instance, menu, parent, height, width, y, x,
                                                  static_cast<LONG>(style), window_name, class_name, ex_style});
  if (!hwnd) return nullptr;
  // A child window does not make the process start serving its peers; a top-level one does.
  if (!child) Instances().Serve();
  if (style & WS_VISIBLE) {
    detail::Show(hwnd, InitialShowCommand(style, child));
    detail::TellGeometry(hwnd);
  }
  // Window procedures ran during the creation and may have destroyed the window, so the handle is
  // looked up once more before it is handed out.
  return Find(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!Require(hwnd)) return FALSE;
  detail::Destroy(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      // The title is set from here, so a procedure that keeps WM_NCCREATE to itself leaves the
      // window without the name passed at creation.
      if (create && create->lpszName) detail::SetTitle(hwnd, create->lpszName);
      return TRUE;
    }
    case WM_SETTEXT:
      detail::SetTitle(hwnd, reinterpret_cast<LPCWSTR>(lparam));
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_ACTIVATE:
      // The high word is nonzero for a minimized window, which therefore does not take the focus
      // when activated.
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) SetFocus(hwnd);
      return 0;
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetLong(hwnd, index, true); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetLong(hwnd, index, value, true); }
LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetLong(hwnd, index, false)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return static_cast<LONG>(SetLong(hwnd, index, value, false)); }

// A window keeps its rectangle's numbers, which from now on count from the new parent's client area.
HWND SetParent(HWND child, HWND new_parent) {
  Window* w = Require(child);
  if (!w || (new_parent != nullptr && !Require(new_parent))) return nullptr;
  // Without this test the parents would form a ring, and walks up the tree such as the one in
  // IsWindowVisible would not end.
  if (detail::IsSelfOrDescendant(child, new_parent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Read before Reparent changes it. A null result may also mean that the window had no parent,
  // not only that the call failed.
  const HWND old = w->parent;
  detail::Reparent(child, new_parent);
  // Only a top-level window can be active, so one that becomes a child gives up the activation.
  if (new_parent != nullptr && detail::ActiveWindow() == child) detail::Activate(nullptr);
  detail::Notify(child);
  detail::TellGeometry(child);
  return old;
}

HWND GetParent(HWND hwnd) {
  const Window* w = Require(hwnd);
  return w ? w->parent : nullptr;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER makes the null insert_after irrelevant: the stacking order stays as it is.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (!Require(hwnd)) return FALSE;
  detail::SetPosition(hwnd, insert_after, x, y, cx, cy, flags);
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  // The remote test comes first, because Require knows only this process's windows and would
  // report the handle as stale.
  if (Instances().IsRemote(hwnd)) return Answered(Instances().Show(hwnd, command));
  const Window* w = Require(hwnd);
  if (!w) return FALSE;
  if (!detail::IsShowCommand(command)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // A refused command still reports the current visibility, so the last error is what shows the
    // refusal.
    return w->visible ? TRUE : FALSE;
  }
  return detail::Show(hwnd, command);
}

BOOL IsIconic(HWND hwnd) {
  if (Instances().IsRemote(hwnd)) return Answered(Instances().IsIconic(hwnd));
  const Window* w = Find(hwnd);
  return w && w->show_state == SW_SHOWMINIMIZED ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w && w->show_state == SW_SHOWMAXIMIZED ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (!w) return FALSE;
  // One hidden ancestor hides the window. The test above the loop is needed, since a stale handle
  // would skip the loop and come out as visible.
  for (; w; w = Find(w->parent)) {
    if (!w->visible) return FALSE;
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  const Window* w = Require(hwnd);
  if (!w || rect == nullptr) return FALSE;
  const SIZE size = detail::ClientSize(*w);
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  const Window* w = Require(hwnd);
  if (!w || rect == nullptr) return FALSE;
  *rect = detail::ScreenRect(*w);
  return TRUE;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd == nullptr) {
    const HWND previous = detail::FocusWindow();
    detail::KillFocusWithin(previous);
    return previous;
  }
  if (!Require(hwnd)) return nullptr;
  return detail::Focus(hwnd);
}

HWND GetFocus() { return detail::FocusWindow(); }

HWND GetForegroundWindow() { return detail::ActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  if (Instances().IsRemote(hwnd)) return Answered(Instances().BringToFront(hwnd));
  if (!Require(hwnd)) return FALSE;
  detail::BringToFront(hwnd);
  return TRUE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Require(hwnd)) return FALSE;
  // The text goes through the window's procedure, which may act on it or refuse it; the title
  // changes once WM_SETTEXT reaches DefWindowProcW.
  return static_cast<BOOL>(detail::Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  const Window* w = Require(hwnd);
  if (buffer == nullptr || max_count <= 0) return 0;
  // A stale handle still leaves an empty, terminated string in the buffer.
  const std::wstring text = w ? w->title : std::wstring();
  // max_count includes the terminator: with room for 4, the title "Hello" is stored as "Hel" and
  // the result is 3.
  const int count = std::min(static_cast<int>(text.size()), max_count - 1);
  std::copy_n(text.begin(), count, buffer);
  buffer[count] = L'\0';
  return count;
}

int GetWindowTextLengthW(HWND hwnd) {
  const Window* w = Require(hwnd);
  return w ? static_cast<int>(w->title.size()) : 0;
}

HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  // Other processes are asked only when no window of this one matches.
  if (const HWND local = detail::FindTopLevel(class_name, window_name)) return local;
  return Instances().Find(class_name, window_name);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  const Window* w = Require(hwnd);
  if (!w) return FALSE;
  // The caller must fill in length before the call, even though the structure is otherwise output.
  if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool iconic = w->show_state == SW_SHOWMINIMIZED;
  // The flag is reported only while the window is minimized, the one state in which a restore
  // consults it.
  placement->flags = iconic && w->restore_maximized ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = static_cast<UINT>(w->show_state);
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->normal_rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  if (!Require(hwnd)) return FALSE;
  // The null test must stay first, as the other two read the structure.
  if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT) ||
      !detail::IsShowCommand(static_cast<int>(placement->showCmd))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  detail::Place(hwnd, *placement);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  // A null handle succeeds without notifying anyone.
  if (hwnd == nullptr) return TRUE;
  if (!Require(hwnd)) return FALSE;
  detail::Notify(hwnd);
  return TRUE;
}

// Icons and cursors are drawn by the presenter; a handle only has to be there.
HICON LoadIconW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HICON>(ULONG_PTR{0x10}); }

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  // Names given as text have addresses above 0xFFFF and yield no cursor; only numeric resources
  // from 1 to 0xFFFF do.
  if (id == 0 || id > 0xFFFF) return nullptr;
  return reinterpret_cast<HCURSOR>(kCursorHandles + id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  // The new cursor is stored before the observer hears of it, so CurrentCursor() already gives the
  // new one during the call.
  const HCURSOR previous = std::exchange(g_cursor, cursor);
  if (cursor != previous && detail::Observer()) detail::Observer()->CursorChanged();
  return previous;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  const Window* w = Find(hwnd);
  // A stale handle falls back to the primary monitor unless the caller asked for null.
  if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : detail::PrimaryMonitor();
  const RECT screen = detail::ScreenRect(*w);
  return MonitorFromRect(&screen, flags);
}

UINT GetDpiForWindow(HWND hwnd) {
  const Window* w = Require(hwnd);
  return w ? detail::DpiOf(*w) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (Instances().IsRemote(hwnd)) {
    return SendToOtherProcess(hwnd, message, lparam, kSendLimit).value_or(0);
  }
  if (!Require(hwnd)) return 0;
  return detail::Send(hwnd, message, wparam, lparam);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT, UINT timeout_ms,
                            PDWORD_PTR result) {
  std::optional<LRESULT> answer;
  if (Instances().IsRemote(hwnd)) {
    answer = SendToOtherProcess(hwnd, message, lparam, std::chrono::milliseconds(timeout_ms));
  } else if (Require(hwnd)) {
    // A window of this thread answers at once, as on Windows, whatever the timeout.
    answer = detail::Send(hwnd, message, wparam, lparam);
  }
  if (!answer) return 0;
  // The return value says whether an answer came, and the answer goes here; a procedure that
  // answers 0 still counts as success. On failure the result is left untouched.
  if (result != nullptr) *result = static_cast<DWORD_PTR>(*answer);
  return 1;
}

HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID data, DWORD size) {
  Window* w = Find(hwnd);
  if (!w) return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
  if (!detail::IsDwmAttribute(attribute) || data == nullptr || size != sizeof(DWORD)) return E_INVALIDARG;
  DWORD value = 0;
  // Copied bytewise because the pointer is untyped and need not be aligned for a DWORD.
  std::memcpy(&value, data, sizeof(value));
  w->attributes[attribute] = value;
  detail::Notify(hwnd);
  return S_OK;
}

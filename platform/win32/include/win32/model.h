// The window model behind the Win32 subset: what tests, the UI engine and a presenter use beyond the
// Win32 functions. Nothing here names a toolkit; a presenter mirrors the model through ModelObserver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace win32model {

// Time of the model, in microseconds. Real (monotonic) by default; tests switch to virtual time.
using Micros = std::int64_t;

// An event loop other than the main thread's message queue that runs in the model's time, such as
// the UI engine's thread. In virtual time the main thread runs participants in lockstep with its
// own queue, one at a time, so a run is the same every time.
class TimeParticipant {
 public:
  virtual ~TimeParticipant() = default;
  // Runs whatever is due at `now` until nothing more is. Returns whether anything ran.
  virtual bool RunDue(Micros now) = 0;
  // The earliest time at which something of this participant is pending, if anything is.
  virtual std::optional<Micros> NextDue() const = 0;
};

Micros Now();
bool IsVirtualTime();
// From now on time moves only when the main thread advances it (AdvanceTo, RunUntilIdle, or
// GetMessageW waiting for work).
void UseVirtualTime(Micros start = 0);
void UseRealTime();
void AddParticipant(TimeParticipant* participant);
void RemoveParticipant(TimeParticipant* participant);
// Virtual time: runs the main thread's queue (dispatching its messages) and every participant, in
// time order, until `until`; then the time is `until`.
void AdvanceTo(Micros until);
void AdvanceBy(Micros duration);
// Virtual time: runs everything due now, without moving the time, until all is idle.
// Thread messages (posted to no window) and WM_QUIT stay for the message loop.
void RunUntilIdle();
// Real time: wakes the main thread if it waits in GetMessageW (for a participant that has work).
void WakeMainThread();

// Real time: what GetMessageW waits on when another event loop must keep running, such as a
// presenter's toolkit loop. Wait returns when Wake was called, the loop handled something, or the
// deadline passed; spurious returns are fine. Wake is called from any thread.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void Wait(std::optional<Micros> deadline) = 0;
  virtual void Wake() = 0;
  // UpdateWindow: returns once the window, if shown, is drawn on screen (or after a bounded wait).
  virtual void Update(HWND) {}
};
// Null restores the model's own wait.
void SetWaiter(Waiter* waiter);

// The character a WM_KEYDOWN makes (0 for none), given by a presenter that knows the real keyboard
// layout. Without one, keys make the characters of an unshifted US layout. An empty function restores it.
void SetKeyboardLayout(std::function<wchar_t(const MSG&)> layout);

// Runs `task` on the main thread inside its next GetMessageW or PeekMessageW, as Windows runs
// messages sent from other threads. Thread-safe. Tasks left when the model is reset are destroyed.
void PostMainThreadTask(std::function<void()> task);

// Monitors. Default: one 1920 x 1080 monitor at 96 DPI whose work area leaves a 40-pixel panel at
// the bottom. The environment variable QUENLORE_MONITORS overrides the default for whole-program runs:
// monitors separated by ';', each "WxH+X+Y@DPI" optionally followed by "/PANEL" (the panel's height at
// the bottom), the first being the primary, for example "2560x1440+0+0@144/60;1920x1080+2560+0@96".
struct Monitor {
  RECT bounds;
  RECT work;
  UINT dpi = 96;
};
// An empty list restores the monitors of the environment.
void SetMonitors(std::vector<Monitor> monitors);
std::vector<Monitor> Monitors();
// 96 for a handle that names no monitor.
UINT DpiForMonitor(HMONITOR monitor);
// The monitors described by `text` in the format of QUENLORE_MONITORS, or nothing if it is malformed.
std::optional<std::vector<Monitor>> ParseMonitors(std::string_view text);

// The desktop's interface font, which SystemParametersInfoW(SPI_GETNONCLIENTMETRICS) answers as the
// message font: a family and a character height in pixels at 96 DPI. Given by a presenter that knows the
// desktop's setting; without one the family is empty (the desktop names none). Thread-safe.
void SetInterfaceFont(std::wstring_view family, int pixel_height);

// Whether the desktop animates its interfaces (Windows' SPI_GETCLIENTAREAANIMATION); on by default.
// Given by a presenter that knows the desktop's setting. A change sends WM_SETTINGCHANGE with
// SPI_SETCLIENTAREAANIMATION to the top-level windows, as Windows does. Main thread.
void SetClientAreaAnimation(bool on);
bool ClientAreaAnimation();

// What tests and a presenter read of a window.
struct WindowState {
  std::wstring class_name;
  std::wstring title;
  HWND parent = nullptr;
  DWORD style = 0;
  RECT rect{};  // screen coordinates for top-level windows, parent-client coordinates for children
  bool visible = false;
  int show_state = SW_SHOWNORMAL;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  RECT normal_rect{};              // the restored rectangle, kept while minimized or maximized
};
std::optional<WindowState> StateOf(HWND hwnd);
std::vector<HWND> TopLevelWindows();
std::vector<HWND> ChildrenOf(HWND hwnd);  // bottom to top of the stacking order
std::optional<DWORD> DwmAttribute(HWND hwnd, DWORD attribute);

// The pointer's shape as SetCursor last set it (the arrow before any call), and the standard cursor
// (IDC_ARROW, IDC_HAND) a handle of LoadCursorW stands for.
HCURSOR CurrentCursor();
LPCWSTR CursorName(HCURSOR cursor);

// What a window shows, published by whoever draws it (the UI engine's view) for a presenter to copy:
// ARGB32, premultiplied, native-endian, in physical pixels. `keeper` owns `data`.
struct Pixels {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes between rows
  const std::uint8_t* data = nullptr;
  std::shared_ptr<const void> keeper;
};
void SetWindowPixels(HWND hwnd, std::shared_ptr<const Pixels> pixels);
std::shared_ptr<const Pixels> WindowPixels(HWND hwnd);

// A toolkit widget that shows a child window's content by itself (a web view), for a presenter to
// place at the window's rectangle, above what the model's pixels show. The model only carries the
// pointer: whoever sets it keeps the widget alive until it sets null or destroys the window.
void SetNativeContent(HWND hwnd, void* widget);
void* NativeContent(HWND hwnd);

// Values the desktop answers for the current user's registry when the registry file holds none, such
// as the theme preference: RegGetValueW reads them after the file, with the same type and size rules.
// Empty bytes remove the value.
void SetDesktopValue(std::wstring_view sub_key, std::wstring_view name, DWORD type, std::vector<std::uint8_t> bytes);
// The values RegGetValueW answers under HKEY_LOCAL_MACHINE, kept in memory for the tests that stand for
// an administrator. Empty bytes remove the value.
void SetMachineValue(std::wstring_view sub_key, std::wstring_view name, DWORD type, std::vector<std::uint8_t> bytes);

// What a presenter's real frame puts between the outer edge of a top-level window with a caption, as the
// user sees it, and its client area, in physical pixels. From then on the window's rectangle is that outer
// edge and its client area what lies inside these insets; without them the model's own frame applies.
// A change keeps the window's rectangle and sends WM_SIZE if the client area changed.
struct FrameInsets {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  bool operator==(const FrameInsets&) const = default;
};
void SetFrameInsets(HWND hwnd, const FrameInsets& insets);

// What a user does to a top-level window, delivered as the messages Windows would send.
void UserResize(HWND hwnd, int width, int height);  // bounded by the WM_GETMINMAXINFO minimum
void UserMove(HWND hwnd, int x, int y);             // WM_MOVING while dragging, then WM_MOVE
void UserClose(HWND hwnd);                          // WM_CLOSE
void UserMinimize(HWND hwnd);
void UserMaximize(HWND hwnd);
void UserRestore(HWND hwnd);
void UserActivate(HWND hwnd);
void ChangeDpi(HWND hwnd, UINT dpi, const RECT& suggested);  // WM_DPICHANGED
void ChangeFonts();                                          // WM_FONTCHANGE to top-level windows

// A presenter's view of the model: told of every change, after it happened, on the main thread.
class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void WindowCreated(HWND hwnd) = 0;
  virtual void WindowDestroyed(HWND hwnd) = 0;
  virtual void WindowChanged(HWND hwnd) = 0;  // geometry, visibility, parent, title, style, attributes
  // SetForegroundWindow; from another process, with the activation token that process was started with
  // (empty without one), which a desktop that does not let windows raise themselves asks for.
  virtual void Raised(HWND hwnd, std::string_view activation_token) = 0;
  virtual void PixelsChanged(HWND) {}  // SetWindowPixels
  virtual void FocusChanged(HWND) {}   // SetFocus gave the focus to this window
  virtual void CursorChanged() {}      // SetCursor gave the pointer another shape
};
void SetObserver(ModelObserver* observer);

// The activation token this process was started with, which a desktop gave it to bring a window forward:
// SetForegroundWindow on a window of another process hands it on. Set by a presenter that read it from
// the environment; empty for none. Thread-safe.
void SetActivationToken(std::string token);
std::string ActivationToken();

// Forgets every window, class, timer, message and task of this process, and its activation token
// (between tests).
void Reset();

}  // namespace win32model

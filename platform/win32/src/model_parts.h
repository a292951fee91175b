// What the parts of the window model tell each other: the window tree and its show states, the message
// queue, time, monitors, and the instance service that reaches windows of other processes. The Win32
// functions (the facade) check their arguments and set the last error; the parts below trust them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win32/model.h"

namespace win32model::detail {

// Coordinates come from callers and stored placements and may be anything; sums and differences of
// them saturate instead of overflowing.
inline LONG Saturated(std::int64_t value) {
  return static_cast<LONG>(
      std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}
inline LONG Plus(LONG a, std::int64_t b) { return Saturated(a + b); }
inline LONG Minus(LONG a, LONG b) { return Saturated(std::int64_t{a} - b); }
inline LONG Width(const RECT& r) { return Minus(r.right, r.left); }
inline LONG Height(const RECT& r) { return Minus(r.bottom, r.top); }

// --- Window tree (window_tree.cpp) ----------------------------------------------------------------
// Windows and classes of this process. Main thread only. Handles are ids that are never reused, so a
// handle outliving its window is recognised as stale. Every window procedure call may destroy any
// window, so code looks a window up again after each one.

struct WindowClass {
  std::wstring name;
  ATOM atom;
  WNDPROC proc;
  int windows = 0;  // a class with windows cannot be unregistered
};

struct Window {
  HWND handle = nullptr;
  WindowClass* window_class = nullptr;
  std::wstring title;
  WNDPROC proc = nullptr;
  LONG_PTR user_data = 0;
  DWORD style = 0;  // without the bits that the show state carries
  DWORD ex_style = 0;
  DWORD frame_style = 0;  // the style the frame was last laid out for
  HWND parent = nullptr;
  std::vector<HWND> children;  // bottom to top
  RECT rect{};
  RECT normal_rect{};
  bool visible = false;
  int show_state = SW_SHOWNORMAL;
  bool restore_maximized = false;
  std::optional<UINT> dpi;
  std::map<DWORD, DWORD> attributes;
  std::optional<FrameInsets> real_frame;  // a presenter's frame, for a window with a caption
  std::shared_ptr<const Pixels> pixels;
  void* native_content = nullptr;
  bool destroying = false;
  bool destroy_sent = false;
  // What WM_SIZE and WM_MOVE last told the window.
  bool told = false;
  SIZE told_size{};
  POINT told_origin{};
  int told_state = SW_SHOWNORMAL;
};

// A handle value no window of this process has used; thread-safe. Windows of other processes take
// theirs from here too, so that the two never collide.
HWND NewHandle();
Window* Find(HWND hwnd);
HWND Root(HWND hwnd);
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);
// The window's procedure, if the window is there.
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
// Tells the observer that the window changed.
void Notify(HWND hwnd);
ModelObserver* Observer();

bool IsAtom(LPCWSTR name);
WindowClass* FindClass(LPCWSTR name);
// Null when a class of that name (folded) exists.
ATOM AddClass(const WNDCLASSW& wc);
void RemoveClass(const WindowClass& window_class);

// A new window of `window_class` from CreateWindowExW's arguments (CW_USEDEFAULT included), through
// WM_NCCREATE, WM_CREATE and its first WM_SIZE and WM_MOVE; null when it refused or is gone already.
HWND Create(WindowClass& window_class, CREATESTRUCTW create);
// Sends WM_DESTROY and WM_NCDESTROY to the window and its descendants and frees them.
void Destroy(HWND hwnd);
// WM_NCDESTROY to the window after its children are gone; then the window is.
void Free(HWND hwnd);
// The top-level window of this process of the class and title (each when given), as FindWindowW finds it.
HWND FindTopLevel(LPCWSTR class_name, LPCWSTR window_name);
void SetTitle(HWND hwnd, LPCWSTR text);
// Moves the window to `new_parent`'s children (null: the top-level windows), on top.
void Reparent(HWND child, HWND new_parent);
// SetWindowPos's z-order: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, or below a sibling.
void Restack(HWND hwnd, HWND insert_after);
// On top of its siblings.
void Raise(HWND hwnd);

bool IsLongIndex(int index, bool pointer_sized);
LONG_PTR ReadLong(const Window& w, int index);
// The frame follows a style change only at SWP_FRAMECHANGED, as on Windows. Returns the old value.
LONG_PTR WriteLong(HWND hwnd, int index, LONG_PTR value);
DWORD FullStyle(const Window& w);
bool IsDwmAttribute(DWORD attribute);

// Forgets every window and class.
void ResetWindows();

// --- Geometry, activation and show states (show_state.cpp) ----------------------------------------

// The window's rectangle in screen coordinates.
RECT ScreenRect(const Window& w);
SIZE ClientSize(const Window& w);
UINT DpiOf(const Window& w);
// Sends WM_SIZE and WM_MOVE for whatever changed since the window was last told.
void TellGeometry(HWND hwnd);
// A top-level window is never sized below the minimum tracking size its procedure reports.
RECT Bounded(HWND hwnd, const RECT& rect);
// SetWindowPos on a live window.
void SetPosition(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);

HWND ActiveWindow();
HWND FocusWindow();
// The window is going away: it is neither active nor focused any more.
void ForgetActivation(HWND hwnd);
void ResetActivation();
// Makes `hwnd` (a top-level window, or null) the active window.
void Activate(HWND hwnd);
// Activates the topmost other window that can be, as Windows does when the active one goes away.
void ActivateNext(HWND leaving);
void KillFocusWithin(HWND ancestor);
// Gives the focus to a live window, activating its top-level window. Returns the previous focus.
HWND Focus(HWND hwnd);
// SetForegroundWindow on a live window; the token comes with a request of another process.
void BringToFront(HWND hwnd, std::string_view activation_token = {});

bool IsShowCommand(int command);
bool IsMinimizeCommand(int command);
// ShowWindow on a live window with a valid command; whether the window was visible before.
BOOL Show(HWND hwnd, int command);
// Hides the window, with WM_SHOWWINDOW when `announce`, passing the activation on.
void Hide(HWND hwnd, bool announce);
// SetWindowPlacement on a live window with a valid show command.
void Place(HWND hwnd, const WINDOWPLACEMENT& placement);

// --- Message queue (message_queue.cpp) ------------------------------------------------------------

// PostMessageW accepts a window only between these two calls.
void AddLiveWindow(HWND hwnd);
// Drops the window's posted messages and timers.
void ForgetWindowMessages(HWND hwnd);
// Runs pending tasks and dispatches one posted window message or due timer, leaving WM_QUIT and
// thread messages to the message loop. Returns whether anything ran.
bool DispatchPending();
// The earliest timer deadline later than `after`.
std::optional<Micros> NextTimerDueAfter(Micros after);
void ResetQueue();

// --- Time (virtual_time.cpp) ----------------------------------------------------------------------

// Virtual time: runs each participant's work due now; returns whether anything ran.
bool RunParticipantsDue();
// The earliest deadline of a timer or a participant later than now.
std::optional<Micros> NextDeadline();
void SetVirtualNow(Micros now);
std::chrono::steady_clock::time_point RealTimePoint(Micros time);
void ResetTime();

// --- Monitors (monitors.cpp) ----------------------------------------------------------------------

HMONITOR PrimaryMonitor();
// The rectangle around all monitors.
RECT VirtualScreen();
void ResetMonitors();
NONCLIENTMETRICSW NonClientMetrics();
// Sets the desktop's animation setting; returns the one it replaces.
bool SetClientAreaAnimationValue(bool on);

// --- Instance service (instance_peer.cpp) ---------------------------------------------------------

// What the instance service may do to this process's windows when another process asks, on the main
// thread. It reaches the window tree through this alone.
class LocalWindows {
 public:
  virtual ~LocalWindows() = default;
  virtual HWND FindTopLevel(LPCWSTR class_name, LPCWSTR window_name) = 0;
  virtual bool IsTopLevel(HWND hwnd) = 0;
  // With a valid show command.
  virtual BOOL Show(HWND hwnd, int command) = 0;
  virtual BOOL BringToFront(HWND hwnd, std::string_view activation_token) = 0;
  virtual BOOL IsIconic(HWND hwnd) = 0;
  // WM_COPYDATA with the data as another process sent it; the window procedure's answer.
  virtual LRESULT CopyData(HWND hwnd, ULONG_PTR tag, std::span<const std::uint8_t> data) = 0;
  // A handle for a window of another process, from the same series as this process's own.
  virtual HWND NewHandle() = 0;
};
// The window tree's answers to other processes.
LocalWindows& TreeForPeers();

// Top-level windows of other processes of this user, found and driven through what those processes
// serve. An answer is empty when the window's process could not be asked (gone, another user's,
// silent); the facade turns that into ERROR_INVALID_WINDOW_HANDLE.
class InstanceService {
 public:
  virtual ~InstanceService() = default;
  // A window of another process of the class and title (each when given), or null.
  virtual HWND Find(LPCWSTR class_name, LPCWSTR window_name) = 0;
  // Whether `hwnd` names a window Find returned.
  virtual bool IsRemote(HWND hwnd) = 0;
  virtual std::optional<BOOL> Show(HWND hwnd, int command) = 0;
  virtual std::optional<BOOL> BringToFront(HWND hwnd) = 0;
  virtual std::optional<BOOL> IsIconic(HWND hwnd) = 0;
  // WM_COPYDATA, answered within `timeout`.
  virtual std::optional<LRESULT> CopyData(HWND hwnd, const COPYDATASTRUCT& data, std::chrono::milliseconds timeout) = 0;
  // A top-level window was created here: from now on other processes can find this one's windows.
  virtual void Serve() = 0;
  // Stops serving and forgets the windows of other processes.
  virtual void Reset() = 0;
};
std::unique_ptr<InstanceService> MakeInstanceService(LocalWindows& local);

}  // namespace win32model::detail

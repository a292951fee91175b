// Geometry, activation and focus, and show states of this process's windows, and what a user does to
// them. Main thread only.
#include <algorithm>

#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace detail {
namespace {

constexpr DWORD kFramedStyles = WS_CAPTION | WS_THICKFRAME;

// Non-client area of a framed window at 96 DPI: a sizing border all round, and a caption above.
constexpr LONG kBorder96 = 8;
constexpr LONG kCaption96 = 23;

constexpr POINT kMinTrackSize{136, 39};

struct Activity {
  HWND active = nullptr;
  HWND focus = nullptr;
};

// One record shared by all functions here. They hold a reference to it across Send, so a check
// after a message sees whatever the handler changed.
Activity& A() {
  static Activity activity;
  return activity;
}

// --- Geometry -------------------------------------------------------------------------------------

RECT Resized(const RECT& r, LONG width, LONG height) {
  // Keeps the top left corner; a negative width or height becomes zero, so the rectangle never
  // turns inside out.
  return RECT{r.left, r.top, Plus(r.left, std::max(width, 0)), Plus(r.top, std::max(height, 0))};
}

RECT MovedTo(const RECT& r, LONG x, LONG y) { return RECT{x, y, Plus(x, Width(r)), Plus(y, Height(r))}; }

// The model's own frame for a style.
FrameInsets FrameFor(DWORD style, UINT dpi) {
  // WS_CAPTION is two bits, one of them WS_BORDER. Either bit, or WS_THICKFRAME, is enough for a
  // border, but the caption is added only when both are set. At 192 DPI a captioned window gets 16
  // at the left, right and bottom and 2 * (8 + 23) = 62 on top.
  if ((style & kFramedStyles) == 0) return FrameInsets{};
  const bool caption = (style & WS_CAPTION) == WS_CAPTION;
  const auto scale = [&](LONG v) { return MulDiv(v, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); };
  const LONG border = scale(kBorder96);
  return FrameInsets{border, scale(kBorder96 + (caption ? kCaption96 : 0)), border, border};
}

// Reads frame_style, not style: a style change reaches the frame only once SetPosition copies it
// for SWP_FRAMECHANGED. Insets given through SetFrameInsets replace the computed ones only while
// the full caption style is on.
FrameInsets FrameOf(const Window& w) {
  const bool caption = (w.frame_style & WS_CAPTION) == WS_CAPTION;
  if (caption && w.real_frame) return *w.real_frame;
  return FrameFor(w.frame_style, DpiOf(w));
}

// The client area's top left corner in the coordinates the window's rectangle uses.
POINT ClientOrigin(const Window& w) {
  const FrameInsets frame = FrameOf(w);
  return POINT{Plus(w.rect.left, frame.left), Plus(w.rect.top, frame.top)};
}

// Adds up the client origins of all ancestors, since a child's rectangle is relative to its
// parent's client area. A child of a top-level window at 100,50 with insets of 8 and 31 gets the
// offset 108,81.
POINT ScreenOffset(const Window& w) {
  const Window* parent = Find(w.parent);
  if (!parent) return POINT{0, 0};
  const POINT above = ScreenOffset(*parent);
  const POINT origin = ClientOrigin(*parent);
  return POINT{Plus(above.x, origin.x), Plus(above.y, origin.y)};
}

WPARAM SizeType(int show_state) {
  if (show_state == SW_SHOWMINIMIZED) return SIZE_MINIMIZED;
  if (show_state == SW_SHOWMAXIMIZED) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

void SetGeometry(HWND hwnd, const RECT& rect, int show_state) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->rect = rect;
  w->show_state = show_state;
  // Only the normal state updates normal_rect, so maximizing or minimizing keeps the rectangle
  // that a later restore needs.
  if (show_state == SW_SHOWNORMAL) w->normal_rect = rect;
  Notify(hwnd);
  TellGeometry(hwnd);
}

RECT WorkAreaNear(const RECT& rect) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return rect;
  return info.rcWork;
}

// The window must exist. The limits are defaults that its WM_GETMINMAXINFO handler may overwrite
// in place; the handler may also destroy the window, so callers look it up again before using it.
MINMAXINFO QueryMinMax(HWND hwnd) {
  const RECT work = WorkAreaNear(ScreenRect(*Find(hwnd)));
  const RECT screen = VirtualScreen();
  MINMAXINFO info{};
  info.ptMaxSize = POINT{Width(work), Height(work)};
  info.ptMinTrackSize = kMinTrackSize;
  info.ptMaxTrackSize = POINT{Width(screen), Height(screen)};
  Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// --- Activation -----------------------------------------------------------------------------------

bool IsIconicWindow(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w && w->show_state == SW_SHOWMINIMIZED;
}

WPARAM ActivateParam(WPARAM state, HWND hwnd) { return MAKEWPARAM(state, IsIconicWindow(hwnd) ? 1 : 0); }

// --- Show states ----------------------------------------------------------------------------------

enum class Activation { kActivate, kKeep, kPassOn };

// An empty state leaves the window's show state as it is and changes only visibility and perhaps
// activation. kPassOn hands activation to another window if this one has it.
struct ShowCommand {
  bool show;
  std::optional<int> state;
  Activation activation;
};

// Returns null for a command it doesn't know. Only SW_RESTORE depends on the window: a minimized
// one goes back to maximized if it was so before, and otherwise the result is the normal state.
std::optional<ShowCommand> Interpret(int command, const Window& w) {
  const bool iconic = w.show_state == SW_SHOWMINIMIZED;
  switch (command) {
    case SW_HIDE:
      return ShowCommand{false, std::nullopt, Activation::kKeep};
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      return ShowCommand{true, SW_SHOWNORMAL, Activation::kActivate};
    case SW_SHOWNOACTIVATE:
      return ShowCommand{true, SW_SHOWNORMAL, Activation::kKeep};
    case SW_RESTORE:
      return ShowCommand{true, iconic && w.restore_maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL, Activation::kActivate};
    case SW_SHOW:
      return ShowCommand{true, std::nullopt, Activation::kActivate};
    case SW_SHOWNA:
      return ShowCommand{true, std::nullopt, Activation::kKeep};
    case SW_SHOWMAXIMIZED:
      return ShowCommand{true, SW_SHOWMAXIMIZED, Activation::kActivate};
    case SW_SHOWMINIMIZED:
      return ShowCommand{true, SW_SHOWMINIMIZED, Activation::kActivate};
    case SW_MINIMIZE:
      return ShowCommand{true, SW_SHOWMINIMIZED, Activation::kPassOn};
    case SW_SHOWMINNOACTIVE:
      return ShowCommand{true, SW_SHOWMINIMIZED, Activation::kKeep};
    default:
      return std::nullopt;
  }
}

// Child windows only show and hide.
void ApplyShowState(HWND hwnd, int state) {
  Window* w = Find(hwnd);
  if (!w || w->parent) return;
  RECT rect = w->rect;
  if (state == SW_SHOWNORMAL) {
    rect = w->normal_rect;
  } else if (state == SW_SHOWMAXIMIZED) {
    rect = WorkAreaNear(w->normal_rect);
  } else if (w->show_state != SW_SHOWMINIMIZED) {
    // Minimizing: a restore brings back the state left now.
    w->restore_maximized = w->show_state == SW_SHOWMAXIMIZED;
  }
  SetGeometry(hwnd, rect, state);
}

void ShowLocal(HWND hwnd, const ShowCommand& command) {
  Window* w = Find(hwnd);
  if (!command.show) return Hide(hwnd, true);
  const bool top = w->parent == nullptr;
  if (!w->visible) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window, so the pointer from before the
    // message can't be used.
    w = Find(hwnd);
    if (!w) return;
    w->visible = true;
    Notify(hwnd);
  }
  // Activation comes before the state change, so a window being restored from minimized still
  // reports itself as minimized in the high word of WM_ACTIVATE.
  if (top && command.activation == Activation::kActivate) Activate(hwnd);
  if (command.state) ApplyShowState(hwnd, *command.state);
  // Runs after the minimize and only if the window is still active, since a handler may have moved
  // activation already.
  if (top && command.activation == Activation::kPassOn && A().active == hwnd) ActivateNext(hwnd);
}

}  // namespace

// --- Geometry -------------------------------------------------------------------------------------

RECT ScreenRect(const Window& w) {
  const POINT offset = ScreenOffset(w);
  return RECT{Plus(w.rect.left, offset.x), Plus(w.rect.top, offset.y), Plus(w.rect.right, offset.x),
              Plus(w.rect.bottom, offset.y)};
}

UINT DpiOf(const Window& w) {
  const Window* root = Find(Root(w.handle));
  if (root->dpi) return *root->dpi;
  // Does not recurse: for a window without a parent, ScreenOffset returns before it asks for a
  // client origin, which would need the frame and so the DPI again.
  const RECT screen = ScreenRect(*root);
  return DpiForMonitor(MonitorFromRect(&screen, MONITOR_DEFAULTTONEAREST));
}

SIZE ClientSize(const Window& w) {
  if (w.show_state == SW_SHOWMINIMIZED) return SIZE{0, 0};
  const FrameInsets frame = FrameOf(w);
  // Computed in 64 bits so the subtractions can't overflow, then clamped: a width of 10 inside
  // borders of 8 and 8 gives -6, which becomes 0.
  const std::int64_t width = std::int64_t{Width(w.rect)} - frame.left - frame.right;
  const std::int64_t height = std::int64_t{Height(w.rect)} - frame.top - frame.bottom;
  return SIZE{Saturated(std::max<std::int64_t>(width, 0)), Saturated(std::max<std::int64_t>(height, 0))};
}

// Sends WM_SIZE and WM_MOVE only for what differs from the last values told. A change of show
// state counts as a resize even at the same size. A minimized window gets no WM_MOVE and keeps its
// last told origin for the comparison after it is restored.
void TellGeometry(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  const SIZE size = ClientSize(*w);
  const POINT origin = ClientOrigin(*w);
  const bool iconic = w->show_state == SW_SHOWMINIMIZED;
  const bool resized =
      !w->told || size.cx != w->told_size.cx || size.cy != w->told_size.cy || w->show_state != w->told_state;
  const bool moved = !iconic && (!w->told || origin.x != w->told_origin.x || origin.y != w->told_origin.y);
  // Recorded before sending, so a handler that changes the geometry again compares with these
  // values and doesn't get the same message twice. The sends below use only local values, as the
  // first may destroy the window.
  w->told = true;
  w->told_size = size;
  w->told_state = w->show_state;
  if (moved) w->told_origin = origin;
  if (resized) Send(hwnd, WM_SIZE, SizeType(w->show_state), MAKELPARAM(size.cx, size.cy));
  if (moved) Send(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

// Applies only the minimum track size, and only to top-level windows; children keep the rectangle
// they were given.
RECT Bounded(HWND hwnd, const RECT& rect) {
  const Window* w = Find(hwnd);
  if (!w || w->parent) return rect;
  const MINMAXINFO info = QueryMinMax(hwnd);
  return Resized(rect, std::max(Width(rect), info.ptMinTrackSize.x), std::max(Height(rect), info.ptMinTrackSize.y));
}

// The order matters: hiding comes first, the new frame style is in place before any size is worked
// out, and activation is last, once the geometry has been told. Only a visible top-level window is
// activated.
void SetPosition(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (flags & SWP_HIDEWINDOW) Hide(hwnd, false);
  Window* w = Find(hwnd);
  if (!w) return;
  if (flags & SWP_FRAMECHANGED) w->frame_style = w->style;
  RECT rect = w->rect;
  if (!(flags & SWP_NOMOVE)) rect = MovedTo(rect, x, y);
  // An unchanged size skips the limits, so a plain move sends no WM_GETMINMAXINFO.
  if (!(flags & SWP_NOSIZE) && (cx != Width(rect) || cy != Height(rect))) rect = Bounded(hwnd, Resized(rect, cx, cy));
  if (!(w = Find(hwnd))) return;
  if (!(flags & SWP_NOZORDER)) Restack(hwnd, insert_after);
  // Set without WM_SHOWWINDOW; the Notify inside SetGeometry follows and covers this change too.
  if ((flags & SWP_SHOWWINDOW) && !w->visible) w->visible = true;
  SetGeometry(hwnd, rect, w->show_state);
  w = Find(hwnd);
  if (w && !(flags & SWP_NOACTIVATE) && !w->parent && w->visible) Activate(hwnd);
}

// --- Activation and focus -------------------------------------------------------------------------

HWND ActiveWindow() { return A().active; }
HWND FocusWindow() { return A().focus; }

// Clears the handles without sending messages, unlike KillFocusWithin and Activate.
void ForgetActivation(HWND hwnd) {
  Activity& a = A();
  if (a.active == hwnd) a.active = nullptr;
  if (a.focus == hwnd) a.focus = nullptr;
}

void ResetActivation() { A() = Activity{}; }

void KillFocusWithin(HWND ancestor) {
  Activity& a = A();
  if (!a.focus || !IsSelfOrDescendant(ancestor, a.focus)) return;
  const HWND old = a.focus;
  // Cleared before the message, so a focus that the handler sets is not wiped afterwards.
  a.focus = nullptr;
  Send(old, WM_KILLFOCUS);
}

void Activate(HWND hwnd) {
  Activity& a = A();
  if (a.active == hwnd) return;
  const HWND old = a.active;
  a.active = hwnd;
  Raise(hwnd);
  if (Find(old)) Send(old, WM_ACTIVATE, ActivateParam(WA_INACTIVE, old), reinterpret_cast<LPARAM>(hwnd));
  // The old window's handler may have destroyed this one or activated another; the message is then
  // skipped.
  if (Find(hwnd) && a.active == hwnd) {
    Send(hwnd, WM_ACTIVATE, ActivateParam(WA_ACTIVE, hwnd), reinterpret_cast<LPARAM>(old));
  }
  // The focus belongs to the active window.
  if (Find(old) && a.active != old) KillFocusWithin(old);
}

// Takes the last entry in the list of top-level windows that is visible, not minimized and not
// being destroyed. If there is none, no window is active.
void ActivateNext(HWND leaving) {
  const std::vector<HWND> tops = TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const Window* w = Find(*it);
    if (*it != leaving && w && w->visible && !w->destroying && w->show_state != SW_SHOWMINIMIZED) {
      Activate(*it);
      return;
    }
  }
  Activate(nullptr);
}

HWND Focus(HWND hwnd) {
  Activity& a = A();
  const HWND previous = a.focus;
  if (a.active != Root(hwnd)) Activate(Root(hwnd));
  if (!Find(hwnd) || a.focus == hwnd) return previous;
  // Read again because Activate may already have taken the focus from the window that was left.
  // The return value is still the focus from before the call.
  const HWND old = a.focus;
  a.focus = hwnd;
  if (Find(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd));
  if (a.focus == hwnd) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old));
  if (a.focus == hwnd && Observer()) Observer()->FocusChanged(hwnd);
  return previous;
}

void BringToFront(HWND hwnd, std::string_view activation_token) {
  const HWND root = Root(hwnd);
  Activate(root);
  // Activate returns early for a window that is already active, so the raise is repeated here.
  Raise(root);
  if (Observer() && Find(root)) Observer()->Raised(root, activation_token);
}

// --- Show states ----------------------------------------------------------------------------------

bool IsShowCommand(int command) {
  // Whether a command is known doesn't depend on the window's state, so a default window serves
  // for the lookup.
  static const Window kAny;
  return Interpret(command, kAny).has_value();
}

bool IsMinimizeCommand(int command) {
  return command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
}

// The window must exist and the command must be one that IsShowCommand accepts; neither is checked
// here.
BOOL Show(HWND hwnd, int command) {
  const Window* w = Find(hwnd);
  const BOOL was_visible = w->visible ? TRUE : FALSE;
  ShowLocal(hwnd, *Interpret(command, *w));
  return was_visible;
}

void Hide(HWND hwnd, bool announce) {
  Window* w = Find(hwnd);
  if (!w || !w->visible) return;
  if (announce) Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
  w = Find(hwnd);
  if (!w) return;
  w->visible = false;
  Notify(hwnd);
  // When the active window is hidden, activating the next one also clears the focus inside it. Any
  // other window, such as a child, only has to give up focus that it or a descendant holds.
  if (A().active == hwnd) {
    ActivateNext(hwnd);
  } else {
    KillFocusWithin(hwnd);
  }
}

void Place(HWND hwnd, const WINDOWPLACEMENT& placement) {
  Window* w = Find(hwnd);
  const int command = static_cast<int>(placement.showCmd);
  w->normal_rect = placement.rcNormalPosition;
  const bool to_maximized = command == SW_SHOWMAXIMIZED;
  // Commands such as SW_HIDE or SW_SHOWNA carry no state, so Show alone would not move the window
  // to the new normal rectangle. Maximized or minimized windows pick it up when they are next
  // restored.
  if (w->show_state == SW_SHOWNORMAL && !to_maximized && !IsMinimizeCommand(command)) {
    SetGeometry(hwnd, w->normal_rect, SW_SHOWNORMAL);
  }
  if (Find(hwnd)) Show(hwnd, command);
  if (IsMinimizeCommand(command)) {
    // Must follow Show, because minimizing sets restore_maximized from the state being left; the
    // placement's flag then overrides it.
    if (Window* again = Find(hwnd)) again->restore_maximized = (placement.flags & WPF_RESTORETOMAXIMIZED) != 0;
  }
}

}  // namespace detail

// --- What a user does -----------------------------------------------------------------------------

using detail::Find;

void SetFrameInsets(HWND hwnd, const FrameInsets& insets) {
  detail::Window* w = Find(hwnd);
  // Insets equal to the stored ones do nothing, so repeated reports send no messages. Children
  // never take them.
  if (!w || w->parent || w->real_frame == insets) return;
  w->real_frame = insets;
  detail::Notify(hwnd);
  detail::TellGeometry(hwnd);
}

void UserResize(HWND hwnd, int width, int height) {
  if (Find(hwnd)) detail::SetPosition(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void UserMove(HWND hwnd, int x, int y) {
  const detail::Window* w = Find(hwnd);
  if (!w) return;
  // The WM_MOVING handler may edit this rectangle in place. Its size is passed on as well, so a
  // handler can resize the window as part of the move.
  RECT proposed = detail::MovedTo(w->rect, x, y);
  detail::Send(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
  if (Find(hwnd)) {
    detail::SetPosition(hwnd, nullptr, proposed.left, proposed.top, detail::Width(proposed), detail::Height(proposed),
                        SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void UserClose(HWND hwnd) {
  if (Find(hwnd)) detail::Send(hwnd, WM_CLOSE);
}

void UserMinimize(HWND hwnd) {
  if (Find(hwnd)) detail::Show(hwnd, SW_MINIMIZE);
}

void UserMaximize(HWND hwnd) {
  if (Find(hwnd)) detail::Show(hwnd, SW_MAXIMIZE);
}

void UserRestore(HWND hwnd) {
  if (Find(hwnd)) detail::Show(hwnd, SW_RESTORE);
}

void UserActivate(HWND hwnd) {
  if (Find(hwnd)) detail::Activate(detail::Root(hwnd));
}

// The DPI stays with the window from now on, wherever it goes.
void ChangeDpi(HWND hwnd, UINT dpi, const RECT& suggested) {
  const HWND root = detail::Root(hwnd);
  detail::Window* w = Find(root);
  if (!w) return;
  // Stored before WM_DPICHANGED so the handler already gets the new DPI from DpiOf. The suggested
  // rectangle is only offered: nothing here applies it, so the window moves or resizes only if its
  // handler does so.
  w->dpi = dpi;
  RECT rect = suggested;
  detail::Send(root, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
  detail::Notify(root);
  detail::TellGeometry(root);
}

void SetClientAreaAnimation(bool on) {
  if (detail::SetClientAreaAnimationValue(on) == on) return;
  for (HWND hwnd : TopLevelWindows()) {
    // Looked up each time, since the handler of an earlier window may have destroyed this one.
    if (Find(hwnd)) detail::Send(hwnd, WM_SETTINGCHANGE, SPI_SETCLIENTAREAANIMATION);
  }
}

void ChangeFonts() {
  for (HWND hwnd : TopLevelWindows()) {
    if (Find(hwnd)) detail::Send(hwnd, WM_FONTCHANGE);
  }
}

}  // namespace win32model

// The model has no menus: `menu` adds nothing. The system DPI is the primary monitor's.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The reverse of what ClientSize does: with WS_CAPTION at 96 DPI, a client rectangle of
  // 0,0,100,100 becomes -8,-31,108,108.
  const win32model::FrameInsets frame =
      win32model::detail::FrameFor(style, win32model::DpiForMonitor(win32model::detail::PrimaryMonitor()));
  *rect =
      RECT{win32model::detail::Minus(rect->left, frame.left), win32model::detail::Minus(rect->top, frame.top),
           win32model::detail::Plus(rect->right, frame.right), win32model::detail::Plus(rect->bottom, frame.bottom)};
  return TRUE;
}

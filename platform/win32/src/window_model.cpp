// Windows and classes of this process: creation and destruction, geometry, show states, activation and
// focus, placement, text, attributes, and what a user does to them. Main thread only.
//
// Handles are ids that are never reused, so a handle outliving its window is recognised as stale.
// Every window procedure call may destroy any window, so code looks a window up again after each one.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <unordered_map>

#include "internal.h"
#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace {

constexpr DWORD kErrorTlwWithChildStyle = 1406;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorInvalidIndex = 1413;
constexpr ULONG_PTR kFirstHandle = 0x1000;
constexpr ULONG_PTR kHandleStep = 4;
// Atoms must stay below 0x10000, where IsAtom can tell them from pointers to text.
constexpr ATOM kFirstAtom = 0xC000;
// These bits are kept out of Window::style, because visible and show_state hold them; FullStyle
// puts them back for readers.
constexpr DWORD kStateStyles = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;
// WS_CAPTION is made of two bits, so a window with just one of them, such as a plain border,
// counts as framed too.
constexpr DWORD kFramedStyles = WS_CAPTION | WS_THICKFRAME;

// Non-client area of a framed window at 96 DPI: a sizing border all round, and a caption above.
constexpr LONG kBorder96 = 8;
constexpr LONG kCaption96 = 23;

// The starting value of the minimum size; a window's procedure may change it in WM_GETMINMAXINFO.
constexpr POINT kMinTrackSize{136, 39};

// Atomic, so that concurrent callers get distinct handles. Reset() leaves it alone, so handles
// from before a reset stay stale.
std::atomic<ULONG_PTR> g_next_handle{kFirstHandle};

// The procedure is copied into each window at creation, so replacing it through GWLP_WNDPROC
// affects one window only. The count of windows blocks unregistering, which keeps the class
// pointers in windows valid.
struct WindowClass {
  std::wstring name;
  ATOM atom;
  WNDPROC proc;
  int windows = 0;
};

// Owned by Model::windows. Its address stays the same until Free erases it, but a window procedure
// can cause that, so a pointer must not be used after a Send without a new Find. Windows refer to
// each other by handle for the same reason.
struct Window {
  HWND handle = nullptr;
  WindowClass* window_class = nullptr;  // a class with windows cannot be unregistered
  std::wstring title;
  WNDPROC proc = nullptr;
  LONG_PTR user_data = 0;
  DWORD style = 0;  // without the bits that the show state carries
  DWORD ex_style = 0;
  DWORD frame_style = 0;  // the style the frame was last laid out for
  HWND parent = nullptr;
  std::vector<HWND> children;  // bottom to top
  // In the coordinates of the parent's client area, or of the screen for a top-level window.
  RECT rect{};
  // The rectangle a return to SW_SHOWNORMAL brings back. SetGeometry updates it only in that
  // state, so it survives maximizing and minimizing.
  RECT normal_rect{};
  bool visible = false;
  int show_state = SW_SHOWNORMAL;
  // Recorded when the window is minimized, and read by SW_RESTORE.
  bool restore_maximized = false;
  // Empty until ChangeDpi sets it; until then the monitor under the window decides.
  std::optional<UINT> dpi;
  std::map<DWORD, DWORD> attributes;
  std::optional<FrameInsets> real_frame;  // a presenter's frame, for a window with a caption
  std::shared_ptr<const Pixels> pixels;
  void* native_content = nullptr;
  // Set on a whole subtree before any message goes out. It stops a second DestroyWindow and keeps
  // the window out of FindLocalWindow and ActivateNext.
  bool destroying = false;
  bool destroy_sent = false;
  // What WM_SIZE and WM_MOVE last told the window.
  bool told = false;
  SIZE told_size{};
  POINT told_origin{};
  int told_state = SW_SHOWNORMAL;
};

// Every live handle is in windows and also in exactly one stacking list: its parent's children, or
// top_levels. Insert, SetParent and Free keep the two in step.
struct Model {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_levels;  // bottom to top
  std::map<std::wstring, std::unique_ptr<WindowClass>> classes;  // by folded name
  ATOM next_atom = kFirstAtom;
  HWND active = nullptr;
  HWND focus = nullptr;
  ModelObserver* observer = nullptr;
  HCURSOR cursor = nullptr;  // the arrow until SetCursor
};

constexpr ULONG_PTR kCursorHandles = 0x20000;

Model& M() {
  static Model model;
  return model;
}

// --- Lookup -----------------------------------------------------------------------------------------

std::wstring Fold(std::wstring_view text) {
  // Classes and titles are compared without regard to case. towlower follows the C locale, which
  // decides how characters beyond ASCII fold.
  std::wstring folded(text);
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folded;
}

// Must be tested before a class name is read as text, since an atom is a small number in place of
// a pointer.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

WindowClass* FindClass(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  Model& m = M();
  if (IsAtom(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    // The map is keyed by name, so an atom takes a search through all classes.
    for (auto& [key, c] : m.classes) {
      if (c->atom == atom) return c.get();
    }
    return nullptr;
  }
  const auto found = m.classes.find(Fold(name));
  return found == m.classes.end() ? nullptr : found->second.get();
}

Window* Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  const auto found = M().windows.find(hwnd);
  return found == M().windows.end() ? nullptr : found->second.get();
}

Window* Require(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Gives the live list, not a copy, and picks it by w.parent: the list to leave must be fetched
// before the parent changes, and the list to join after.
std::vector<HWND>& SiblingsOf(const Window& w) {
  Window* parent = Find(w.parent);
  return parent ? parent->children : M().top_levels;
}

// Climbs to the top-level window. A stale handle comes back unchanged, so callers that need a
// window still have to look the result up.
HWND Root(HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = Find(w->parent)) hwnd = w->handle;
  return hwnd;
}

bool IsIconicWindow(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w && w->show_state == SW_SHOWMINIMIZED;
}

void Notify(HWND hwnd) {
  if (M().observer && Find(hwnd)) M().observer->WindowChanged(hwnd);
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  // Runs the procedure before returning. A handle that has gone stale gives 0, so a message to a
  // destroyed window does no harm beyond setting the last error.
  return SendMessageW(hwnd, message, wparam, lparam);
}

// --- Geometry -------------------------------------------------------------------------------------

LONG Width(const RECT& r) { return detail::Minus(r.right, r.left); }
LONG Height(const RECT& r) { return detail::Minus(r.bottom, r.top); }

RECT Resized(const RECT& r, LONG width, LONG height) {
  // A negative size becomes zero; the top left corner stays.
  return RECT{r.left, r.top, detail::Plus(r.left, std::max(width, 0)), detail::Plus(r.top, std::max(height, 0))};
}

RECT MovedTo(const RECT& r, LONG x, LONG y) {
  return RECT{x, y, detail::Plus(x, Width(r)), detail::Plus(y, Height(r))};
}

// Declared early because the geometry functions form a ring: ScreenOffset, ClientOrigin, FrameOf,
// DpiOf, ScreenRect and back. It ends because DpiOf asks only about the root, whose offset is zero
// without looking at any frame.
POINT ScreenOffset(const Window& w);

// The window's rectangle in screen coordinates.
RECT ScreenRect(const Window& w) {
  const POINT offset = ScreenOffset(w);
  return RECT{detail::Plus(w.rect.left, offset.x), detail::Plus(w.rect.top, offset.y),
              detail::Plus(w.rect.right, offset.x), detail::Plus(w.rect.bottom, offset.y)};
}

UINT DpiOf(const Window& w) {
  // Children take the DPI of their top-level window. The window must be in the model, as the root
  // is not tested for null.
  const Window* root = Find(Root(w.handle));
  if (root->dpi) return *root->dpi;
  const RECT screen = ScreenRect(*root);
  return DpiForMonitor(MonitorFromRect(&screen, MONITOR_DEFAULTTONEAREST));
}

FrameInsets FrameOf(const Window& w) {
  if ((w.frame_style & kFramedStyles) == 0) return FrameInsets{};
  // Both bits must be set, since one alone is a mere border and gets no caption height.
  const bool caption = (w.frame_style & WS_CAPTION) == WS_CAPTION;
  // A presenter's measured frame takes the place of the calculated one.
  if (caption && w.real_frame) return *w.real_frame;
  const int dpi = static_cast<int>(DpiOf(w));
  const auto scale = [&](LONG v) { return MulDiv(v, dpi, USER_DEFAULT_SCREEN_DPI); };
  const LONG border = scale(kBorder96);
  // At 192 DPI the border is 8 * 192 / 96 = 16 and the top, with a caption, (8 + 23) * 192 / 96 =
  // 62.
  return FrameInsets{border, scale(kBorder96 + (caption ? kCaption96 : 0)), border, border};
}

// The client area's top left corner in the coordinates the window's rectangle uses.
POINT ClientOrigin(const Window& w) {
  const FrameInsets frame = FrameOf(w);
  return POINT{detail::Plus(w.rect.left, frame.left), detail::Plus(w.rect.top, frame.top)};
}

POINT ScreenOffset(const Window& w) {
  const Window* parent = Find(w.parent);
  if (!parent) return POINT{0, 0};
  // Adds up the client origins of all ancestors. With a parent at x 100 and a border of 8, the
  // offset is 108, so a child at 10 stands at screen x 118.
  const POINT above = ScreenOffset(*parent);
  const POINT origin = ClientOrigin(*parent);
  return POINT{detail::Plus(above.x, origin.x), detail::Plus(above.y, origin.y)};
}

SIZE ClientSize(const Window& w) {
  if (w.show_state == SW_SHOWMINIMIZED) return SIZE{0, 0};
  const FrameInsets frame = FrameOf(w);
  // Computed in 64 bits, so that taking the insets off cannot overflow. A window 10 wide with
  // borders of 8 gives -6, which becomes 0.
  const std::int64_t width = std::int64_t{Width(w.rect)} - frame.left - frame.right;
  const std::int64_t height = std::int64_t{Height(w.rect)} - frame.top - frame.bottom;
  return SIZE{detail::Saturated(std::max<std::int64_t>(width, 0)),
              detail::Saturated(std::max<std::int64_t>(height, 0))};
}

WPARAM SizeType(int show_state) {
  if (show_state == SW_SHOWMINIMIZED) return SIZE_MINIMIZED;
  if (show_state == SW_SHOWMAXIMIZED) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

// Sends WM_SIZE and WM_MOVE for whatever changed since the window was last told.
void TellGeometry(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  const SIZE size = ClientSize(*w);
  const POINT origin = ClientOrigin(*w);
  const bool iconic = w->show_state == SW_SHOWMINIMIZED;
  // A change of state counts as a resize even at the same size, and the first call reports the
  // size in any case.
  const bool resized = !w->told || size.cx != w->told_size.cx || size.cy != w->told_size.cy ||
                       w->show_state != w->told_state;
  const bool moved = !iconic && (!w->told || origin.x != w->told_origin.x || origin.y != w->told_origin.y);
  // Recorded before the messages go out: a procedure that moves or resizes the window in response
  // comes back here, and would otherwise be told of the same change again.
  w->told = true;
  w->told_size = size;
  w->told_state = w->show_state;
  if (moved) w->told_origin = origin;
  // From here on only copies are used, because WM_SIZE may destroy the window; WM_MOVE then finds
  // no window and does nothing.
  if (resized) Send(hwnd, WM_SIZE, SizeType(w->show_state), MAKELPARAM(size.cx, size.cy));
  if (moved) Send(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

void SetGeometry(HWND hwnd, const RECT& rect, int show_state) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->rect = rect;
  w->show_state = show_state;
  if (show_state == SW_SHOWNORMAL) w->normal_rect = rect;
  // The observer hears of the new rectangle before the procedure can react and change it once
  // more.
  Notify(hwnd);
  TellGeometry(hwnd);
}

RECT WorkAreaNear(const RECT& rect) {
  MONITORINFO info{};
  // GetMonitorInfoW needs the size filled in beforehand. If it fails, the given rectangle stands
  // in for the work area.
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return rect;
  return info.rcWork;
}

MINMAXINFO QueryMinMax(HWND hwnd) {
  // The window must exist on entry. It may be gone on return, because the procedure answers
  // WM_GETMINMAXINFO.
  const RECT work = WorkAreaNear(ScreenRect(*Find(hwnd)));
  const RECT screen = detail::VirtualScreen();
  MINMAXINFO info{};
  // Defaults that the procedure may overwrite in place: the work area for a maximized window, and
  // the whole virtual screen as the largest tracking size.
  info.ptMaxSize = POINT{Width(work), Height(work)};
  info.ptMinTrackSize = kMinTrackSize;
  info.ptMaxTrackSize = POINT{Width(screen), Height(screen)};
  Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// A top-level window is never sized below the minimum tracking size its procedure reports.
RECT Bounded(HWND hwnd, const RECT& rect) {
  const Window* w = Find(hwnd);
  if (!w || w->parent) return rect;
  // With the default minimum of 136 by 39, a request for 100 by 200 becomes 136 by 200. The
  // reported maximum is not applied.
  const MINMAXINFO info = QueryMinMax(hwnd);
  return Resized(rect, std::max(Width(rect), info.ptMinTrackSize.x), std::max(Height(rect), info.ptMinTrackSize.y));
}

// --- Activation and focus -------------------------------------------------------------------------

void KillFocusWithin(HWND ancestor) {
  Model& m = M();
  // The focus window itself counts as within. A null ancestor matches nothing, so the focus then
  // stays.
  if (!m.focus || !detail::IsSelfOrDescendant(ancestor, m.focus)) return;
  const HWND old = m.focus;
  // Cleared before the message, so GetFocus gives null while the procedure handles WM_KILLFOCUS.
  m.focus = nullptr;
  Send(old, WM_KILLFOCUS);
}

void Raise(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  // The lists run from bottom to top, so the end is the topmost place.
  std::vector<HWND>& siblings = SiblingsOf(*w);
  std::erase(siblings, hwnd);
  siblings.push_back(hwnd);
}

// The high word tells the procedure that the window is minimized; DefWindowProcW then leaves the
// focus alone.
WPARAM ActivateParam(WPARAM state, HWND hwnd) { return MAKEWPARAM(state, IsIconicWindow(hwnd) ? 1 : 0); }

// Makes `hwnd` (a top-level window, or null) the active window.
void Activate(HWND hwnd) {
  Model& m = M();
  // A window that is active already gets no messages and is not raised either.
  if (m.active == hwnd) return;
  const HWND old = m.active;
  // Set before any message, so that both procedures see the new active window.
  m.active = hwnd;
  Raise(hwnd);
  if (Find(old)) Send(old, WM_ACTIVATE, ActivateParam(WA_INACTIVE, old), reinterpret_cast<LPARAM>(hwnd));
  // The old window's procedure may have destroyed the new one or activated a third; then the new
  // one must not be told that it is active.
  if (Find(hwnd) && m.active == hwnd) {
    Send(hwnd, WM_ACTIVATE, ActivateParam(WA_ACTIVE, hwnd), reinterpret_cast<LPARAM>(old));
  }
  // The focus belongs to the active window.
  if (Find(old) && m.active != old) KillFocusWithin(old);
}

// Activates the topmost other window that can be, as Windows does when the active one goes away.
void ActivateNext(HWND leaving) {
  // A reference to the live list, which Activate reorders; that is harmless because the loop
  // returns right after the call.
  const std::vector<HWND>& tops = M().top_levels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    const Window* w = Find(*it);
    if (*it != leaving && w && w->visible && !w->destroying && w->show_state != SW_SHOWMINIMIZED) {
      Activate(*it);
      return;
    }
  }
  Activate(nullptr);
}

// --- Show states ----------------------------------------------------------------------------------

enum class Activation { kActivate, kKeep, kPassOn };

// What a show command asks for. An empty state leaves the window's present state as it is, and
// kPassOn hands the activation to another window.
struct ShowCommand {
  bool show;
  std::optional<int> state;
  Activation activation;
};

std::optional<ShowCommand> Interpret(int command, const Window& w) {
  const bool iconic = w.show_state == SW_SHOWMINIMIZED;
  switch (command) {
    case SW_HIDE: return ShowCommand{false, std::nullopt, Activation::kKeep};
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT: return ShowCommand{true, SW_SHOWNORMAL, Activation::kActivate};
    case SW_SHOWNOACTIVATE: return ShowCommand{true, SW_SHOWNORMAL, Activation::kKeep};
    case SW_RESTORE:
      // A window minimized from maximized goes back to maximized; a second restore then makes it
      // normal.
      return ShowCommand{true, iconic && w.restore_maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL, Activation::kActivate};
    case SW_SHOW: return ShowCommand{true, std::nullopt, Activation::kActivate};
    case SW_SHOWNA: return ShowCommand{true, std::nullopt, Activation::kKeep};
    case SW_SHOWMAXIMIZED: return ShowCommand{true, SW_SHOWMAXIMIZED, Activation::kActivate};
    case SW_SHOWMINIMIZED: return ShowCommand{true, SW_SHOWMINIMIZED, Activation::kActivate};
    case SW_MINIMIZE: return ShowCommand{true, SW_SHOWMINIMIZED, Activation::kPassOn};
    case SW_SHOWMINNOACTIVE: return ShowCommand{true, SW_SHOWMINIMIZED, Activation::kKeep};
    default: return std::nullopt;
  }
}

bool IsMinimizeCommand(int command) {
  return command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE;
}

// Child windows only show and hide.
void ApplyShowState(HWND hwnd, int state) {
  Window* w = Find(hwnd);
  if (!w || w->parent) return;
  RECT rect = w->rect;
  // Normal takes the remembered rectangle, and maximized the work area of the monitor nearest to
  // it. Minimizing keeps the rectangle, and a window already minimized keeps its restore flag.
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

// Without announce, as in DestroyWindow and SWP_HIDEWINDOW, the procedure gets no WM_SHOWWINDOW.
void Hide(HWND hwnd, bool announce) {
  Window* w = Find(hwnd);
  if (!w || !w->visible) return;
  if (announce) Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
  w = Find(hwnd);
  if (!w) return;
  w->visible = false;
  Notify(hwnd);
  // Handing on the activation also takes the focus from this window's tree, because Activate does
  // so for the old window. A window that was not active only gives up a focus within it.
  if (M().active == hwnd) {
    ActivateNext(hwnd);
  } else {
    KillFocusWithin(hwnd);
  }
}

void ShowLocal(HWND hwnd, const ShowCommand& command) {
  Window* w = Find(hwnd);
  if (!command.show) return Hide(hwnd, true);
  // Taken now, because the pointer may be invalid after the messages below.
  const bool top = w->parent == nullptr;
  if (!w->visible) {
    // The procedure hears of the showing before visible is set, and may destroy the window
    // instead.
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    w = Find(hwnd);
    if (!w) return;
    w->visible = true;
    Notify(hwnd);
  }
  // Activation comes before the change of state, so WM_ACTIVATE still carries the minimized flag
  // of the state being left.
  if (top && command.activation == Activation::kActivate) Activate(hwnd);
  if (command.state) ApplyShowState(hwnd, *command.state);
  if (top && command.activation == Activation::kPassOn && M().active == hwnd) ActivateNext(hwnd);
}

// --- Destruction ----------------------------------------------------------------------------------

std::vector<HWND> TopToBottom(const std::vector<HWND>& bottom_to_top) {
  // A copy, so that a loop over it can go on while procedures create, destroy or restack windows.
  return std::vector<HWND>(bottom_to_top.rbegin(), bottom_to_top.rend());
}

void MarkDestroying(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  // No message is sent during this walk, so the child lists cannot change under it.
  w->destroying = true;
  for (HWND child : w->children) MarkDestroying(child);
}

// WM_DESTROY goes to a window before its children.
void SendDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  // Each window gets WM_DESTROY at most once, even when its procedure starts destroying part of
  // the tree itself.
  if (!w || w->destroy_sent) return;
  w->destroy_sent = true;
  Send(hwnd, WM_DESTROY);
  if (Window* again = Find(hwnd)) {
    for (HWND child : TopToBottom(again->children)) SendDestroy(child);
  }
}

// WM_NCDESTROY goes to a window after its children are gone; then the window is.
void Free(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  // Needed for the call after a refused WM_NCCREATE, which has not gone through MarkDestroying.
  w->destroying = true;
  for (HWND child : TopToBottom(w->children)) Free(child);
  // A child's procedure may have led to this window being freed already.
  if (!Find(hwnd)) return;
  Send(hwnd, WM_NCDESTROY);
  w = Find(hwnd);
  if (!w) return;
  Model& m = M();
  detail::ForgetWindowMessages(hwnd);
  // The list and the class count are reached through w, so they are updated before the erase below
  // frees it. The observer comes last and finds the handle already stale.
  std::erase(SiblingsOf(*w), hwnd);
  --w->window_class->windows;
  if (m.active == hwnd) m.active = nullptr;
  if (m.focus == hwnd) m.focus = nullptr;
  m.windows.erase(hwnd);
  if (m.observer) m.observer->WindowDestroyed(hwnd);
}

// --- Creation -------------------------------------------------------------------------------------

HWND NewHandle() { return reinterpret_cast<HWND>(g_next_handle.fetch_add(kHandleStep)); }

// A default gives a top-level window a place and a size on the primary work area, and a child zero.
RECT InitialRect(bool child, int x, int y, int width, int height) {
  RECT work{};
  // For a child the work area stays empty, which turns its defaults into zeros.
  if (!child) SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A default width sets the height as well, whatever was passed for it; x does the same for y. On
  // a work area of 1920 by 1040 at the origin, the result is 1440 by 780 at 240, 130.
  if (width == CW_USEDEFAULT) {
    width = Width(work) * 3 / 4;
    height = Height(work) * 3 / 4;
  }
  if (x == CW_USEDEFAULT) {
    x = work.left + Width(work) / 8;
    y = work.top + Height(work) / 8;
  }
  return RECT{x, y, detail::Plus(x, std::max(width, 0)), detail::Plus(y, std::max(height, 0))};
}

// Takes ownership. The list and the class count are updated while the pointer is still here,
// before the move. The new window lands on top of its siblings.
HWND Insert(std::unique_ptr<Window> window) {
  Model& m = M();
  const HWND hwnd = window->handle;
  SiblingsOf(*window).push_back(hwnd);
  ++window->window_class->windows;
  m.windows.emplace(hwnd, std::move(window));
  detail::AddLiveWindow(hwnd);
  if (m.observer) m.observer->WindowCreated(hwnd);
  return hwnd;
}

int InitialShowCommand(DWORD style, bool child) {
  if (child) return SW_SHOW;
  if (style & WS_MAXIMIZE) return SW_SHOWMAXIMIZED;
  if (style & WS_MINIMIZE) return SW_SHOWMINIMIZED;
  return SW_SHOW;
}

// --- Window longs ---------------------------------------------------------------------------------

DWORD FullStyle(const Window& w) {
  // Rebuilds the style a Win32 caller expects from the stored bits and the show state.
  DWORD style = w.style;
  if (w.visible) style |= WS_VISIBLE;
  if (w.show_state == SW_SHOWMINIMIZED) style |= WS_MINIMIZE;
  if (w.show_state == SW_SHOWMAXIMIZED) style |= WS_MAXIMIZE;
  return style;
}

bool ValidIndex(int index, bool pointer_sized) {
  // The procedure's address does not fit a 32-bit LONG, so only the pointer-sized functions accept
  // its index.
  return index == GWLP_USERDATA || index == GWL_STYLE || index == GWL_EXSTYLE ||
         (pointer_sized && index == GWLP_WNDPROC);
}

LONG_PTR ReadLong(const Window& w, int index) {
  switch (index) {
    case GWLP_USERDATA: return w.user_data;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w.proc);
    // The cast to LONG extends the sign, so a style with its highest bit set reads as a negative
    // number.
    case GWL_STYLE: return static_cast<LONG>(FullStyle(w));
    // RequireIndex lets no other index through, so this is GWL_EXSTYLE.
    default: return static_cast<LONG>(w.ex_style);
  }
}

Window* RequireIndex(HWND hwnd, int index, bool pointer_sized) {
  Window* w = Require(hwnd);
  if (w && !ValidIndex(index, pointer_sized)) {
    SetLastError(kErrorInvalidIndex);
    return nullptr;
  }
  return w;
}

LONG_PTR GetLong(HWND hwnd, int index, bool pointer_sized) {
  const Window* w = RequireIndex(hwnd, index, pointer_sized);
  return w ? ReadLong(*w, index) : 0;
}

// The frame follows a style change only at SWP_FRAMECHANGED, as on Windows.
LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, bool pointer_sized) {
  Window* w = RequireIndex(hwnd, index, pointer_sized);
  if (!w) return 0;
  const LONG_PTR old = ReadLong(*w, index);
  switch (index) {
    // This and the procedure return without a notice to the observer, since neither is part of how
    // the window looks.
    case GWLP_USERDATA: w->user_data = value; return old;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWL_STYLE:
      // WS_VISIBLE in the new value shows or hides the window without WM_SHOWWINDOW, while the
      // minimize and maximize bits are dropped and show_state stays.
      w->style = static_cast<DWORD>(value) & ~kStateStyles;
      w->visible = (static_cast<DWORD>(value) & WS_VISIBLE) != 0;
      break;
    default: w->ex_style = static_cast<DWORD>(value); break;
  }
  Notify(hwnd);
  return old;
}

// --- Stacking -------------------------------------------------------------------------------------

// The model has no topmost band: HWND_TOPMOST raises and HWND_NOTOPMOST keeps the order.
void Restack(HWND hwnd, HWND insert_after) {
  std::vector<HWND>& siblings = SiblingsOf(*Find(hwnd));
  const bool to_top = insert_after == HWND_TOP || insert_after == HWND_TOPMOST;
  const bool to_bottom = insert_after == HWND_BOTTOM;
  // A handle that is not a sibling, such as HWND_NOTOPMOST, and the window itself leave the order
  // unchanged.
  const bool below_sibling = !to_top && !to_bottom && insert_after != hwnd &&
                             std::find(siblings.begin(), siblings.end(), insert_after) != siblings.end();
  if (!to_top && !to_bottom && !below_sibling) return;
  // Erasing makes earlier iterators invalid, so the place is searched for afresh below. With A, B,
  // C from bottom to top, placing A after C gives B, A, C.
  std::erase(siblings, hwnd);
  if (to_top) {
    siblings.push_back(hwnd);
  } else if (to_bottom) {
    siblings.insert(siblings.begin(), hwnd);
  } else {
    // The window goes just below the one it is placed after.
    siblings.insert(std::find(siblings.begin(), siblings.end(), insert_after), hwnd);
  }
}

void SetTitle(HWND hwnd, LPCWSTR text) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->title = text ? text : L"";
  Notify(hwnd);
}

bool IsDwmAttribute(DWORD attribute) {
  return attribute == DWMWA_USE_IMMERSIVE_DARK_MODE || attribute == DWMWA_BORDER_COLOR ||
         attribute == DWMWA_CAPTION_COLOR || attribute == DWMWA_TEXT_COLOR;
}

}  // namespace

// --- The model's own interface --------------------------------------------------------------------

namespace detail {

bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  // Climbs from hwnd, so a null hwnd is within nothing, while a handle equal to ancestor matches
  // before it is looked up.
  for (HWND h = hwnd; h != nullptr;) {
    if (h == ancestor) return true;
    const Window* w = Find(h);
    h = w ? w->parent : nullptr;
  }
  return false;
}

}  // namespace detail

namespace internal {

// A null class or title matches anything, whereas a class name that is not registered matches
// nothing. The topmost match wins, and windows being destroyed are passed over.
HWND FindLocalWindow(LPCWSTR class_name, LPCWSTR window_name) {
  const WindowClass* wanted = FindClass(class_name);
  if (class_name != nullptr && !wanted) return nullptr;
  const std::wstring title = window_name ? Fold(window_name) : std::wstring();
  for (HWND hwnd : TopToBottom(M().top_levels)) {
    const Window* w = Find(hwnd);
    if (!w->destroying && (!wanted || w->window_class == wanted) && (!window_name || Fold(w->title) == title)) {
      return hwnd;
    }
  }
  return nullptr;
}

// Draws on the same counter as windows do, so such a handle cannot coincide with one of them.
HWND AllocateHandle() { return NewHandle(); }

}  // namespace internal

// A copy of the window's state at this moment; later changes do not show in it.
std::optional<WindowState> StateOf(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (!w) return std::nullopt;
  return WindowState{w->window_class->name, w->title, w->parent, FullStyle(*w), w->rect,
                     w->visible, w->show_state, w->normal_rect};
}

std::vector<HWND> TopLevelWindows() { return M().top_levels; }

std::vector<HWND> ChildrenOf(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w ? w->children : std::vector<HWND>();
}

std::optional<DWORD> DwmAttribute(HWND hwnd, DWORD attribute) {
  const Window* w = Find(hwnd);
  if (!w) return std::nullopt;
  const auto found = w->attributes.find(attribute);
  if (found == w->attributes.end()) return std::nullopt;
  return found->second;
}

void SetWindowPixels(HWND hwnd, std::shared_ptr<const Pixels> pixels) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->pixels = std::move(pixels);
  // New pixels have a notice of their own and do not count as a change of the window.
  if (M().observer) M().observer->PixelsChanged(hwnd);
}

std::shared_ptr<const Pixels> WindowPixels(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w ? w->pixels : nullptr;
}

void SetNativeContent(HWND hwnd, void* widget) {
  Window* w = Find(hwnd);
  // Setting the same widget again stops here, so the observer is not notified without a change.
  if (!w || w->native_content == widget) return;
  w->native_content = widget;
  Notify(hwnd);
}

void* NativeContent(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w ? w->native_content : nullptr;
}

void SetFrameInsets(HWND hwnd, const FrameInsets& insets) {
  Window* w = Find(hwnd);
  // Only top-level windows take a presenter's frame. Repeated equal insets stop here, before any
  // notice or message.
  if (!w || w->parent || w->real_frame == insets) return;
  w->real_frame = insets;
  Notify(hwnd);
  TellGeometry(hwnd);
}

void UserResize(HWND hwnd, int width, int height) {
  // Goes through SetWindowPos, so the minimum tracking size holds for the user too.
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void UserMove(HWND hwnd, int x, int y) {
  const Window* w = Find(hwnd);
  if (!w) return;
  // Only a proposal: the procedure may edit it in WM_MOVING, and what it leaves there, size
  // included, is what gets applied.
  RECT proposed = MovedTo(w->rect, x, y);
  Send(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
  SetWindowPos(hwnd, nullptr, proposed.left, proposed.top, Width(proposed), Height(proposed),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void UserClose(HWND hwnd) {
  if (Find(hwnd)) Send(hwnd, WM_CLOSE);
}

void UserMinimize(HWND hwnd) { ShowWindow(hwnd, SW_MINIMIZE); }
void UserMaximize(HWND hwnd) { ShowWindow(hwnd, SW_MAXIMIZE); }
void UserRestore(HWND hwnd) { ShowWindow(hwnd, SW_RESTORE); }

void UserActivate(HWND hwnd) {
  // A click on a child activates its top-level window, as a child cannot be active itself.
  if (Find(hwnd)) Activate(Root(hwnd));
}

// The DPI stays with the window from now on, wherever it goes.
void ChangeDpi(HWND hwnd, UINT dpi, const RECT& suggested) {
  const HWND root = Root(hwnd);
  Window* w = Find(root);
  if (!w) return;
  // Stored before the message, so GetDpiForWindow gives the new value inside the handler.
  w->dpi = dpi;
  RECT rect = suggested;
  // The suggested rectangle is merely offered; the window takes it only if its procedure does so.
  Send(root, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
  Notify(root);
  // A calculated frame grows with the DPI, so the client size can change even when the rectangle
  // does not.
  TellGeometry(root);
}

void ChangeFonts() {
  for (HWND hwnd : TopLevelWindows()) {
    // The list is a copy, and an earlier window's procedure may have destroyed this one.
    if (Find(hwnd)) Send(hwnd, WM_FONTCHANGE);
  }
}

void SetObserver(ModelObserver* observer) { M().observer = observer; }

HCURSOR CurrentCursor() { return M().cursor ? M().cursor : LoadCursorW(nullptr, IDC_ARROW); }

LPCWSTR CursorName(HCURSOR cursor) {
  const ULONG_PTR handle = reinterpret_cast<ULONG_PTR>(cursor);
  if (handle <= kCursorHandles || handle > kCursorHandles + 0xFFFF) return nullptr;
  return MAKEINTRESOURCEW(handle - kCursorHandles);
}

void Reset() {
  internal::ResetInstanceServices();
  Model& m = M();
  // The windows vanish without WM_DESTROY and without a word to the observer.
  m.windows.clear();
  m.top_levels.clear();
  m.classes.clear();
  m.next_atom = kFirstAtom;
  m.active = nullptr;
  m.focus = nullptr;
  m.observer = nullptr;
  m.cursor = nullptr;
  detail::ResetQueue();
  detail::ResetTime();
  detail::ResetMonitors();
}

}  // namespace win32model

// --- Win32 functions ------------------------------------------------------------------------------

using namespace win32model;

ATOM RegisterClassW(const WNDCLASSW* wc) {
  // The atom test must come before Fold, which reads the name as text.
  if (wc == nullptr || wc->lpszClassName == nullptr || IsAtom(wc->lpszClassName) || wc->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Model& m = M();
  // "Main" and "MAIN" share one key and so are one class, while the class keeps the spelling it
  // was given.
  std::wstring key = Fold(wc->lpszClassName);
  if (m.classes.contains(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  const ATOM atom = m.next_atom++;
  m.classes.emplace(std::move(key),
                    std::make_unique<WindowClass>(WindowClass{wc->lpszClassName, atom, wc->lpfnWndProc}));
  return atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  const WindowClass* c = FindClass(class_name);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The folded key is a separate string, so it outlives the class whose name it was made from.
  M().classes.erase(Fold(c->name));
  return TRUE;
}

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  WindowClass* window_class = FindClass(class_name);
  if (!window_class) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  const bool child = (style & WS_CHILD) != 0;
  if (child && parent == nullptr) {
    SetLastError(kErrorTlwWithChildStyle);
    return nullptr;
  }
  if (parent != nullptr && !Require(parent)) return nullptr;

  auto window = std::make_unique<Window>();
  window->handle = NewHandle();
  window->window_class = window_class;
  window->proc = window_class->proc;
  // The window starts hidden and in the normal state, whatever the style says; ShowWindow at the
  // end applies those bits.
  window->style = style & ~kStateStyles;
  window->ex_style = ex_style;
  // FrameOf looks at this and not at style, so the frame is right from the first message on.
  window->frame_style = style;
  window->parent = child ? parent : nullptr;  // the owner of a top-level window plays no part here
  window->rect = window->normal_rect = InitialRect(child, x, y, width, height);
  const HWND hwnd = Insert(std::move(window));

  if (!child) {
    // Sent before WM_NCCREATE, so it comes before the procedure knows its object.
    const RECT bounded = Bounded(hwnd, Find(hwnd)->rect);
    // Both rectangles take the bounded size, or a later restore would go back below the minimum.
    if (Window* w = Find(hwnd)) w->rect = w->normal_rect = bounded;
  }
  // The procedure gets the final numbers in its create structure, not CW_USEDEFAULT or a size
  // below the minimum.
  const RECT rect = Find(hwnd) ? Find(hwnd)->rect : RECT{};
  CREATESTRUCTW create{param,       instance, menu, parent, Height(rect), Width(rect), rect.top, rect.left,
                       static_cast<LONG>(style), window_name, class_name, ex_style};
  if (!Find(hwnd)) return nullptr;
  // A refusal here frees the window directly, so its procedure gets WM_NCDESTROY without
  // WM_DESTROY. After a -1 from WM_CREATE the window is destroyed in full, with both messages.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    Free(hwnd);
    return nullptr;
  }
  if (!Find(hwnd)) return nullptr;
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // Reports the first size and position, after WM_CREATE, unless the procedure has already caused
  // that by moving the window.
  TellGeometry(hwnd);
  if (!Find(hwnd)) return nullptr;
  if (!child) internal::TopLevelWindowCreated();
  // Comes last, so the procedure has handled WM_CREATE before it is told of showing or activation.
  if (style & WS_VISIBLE) ShowWindow(hwnd, InitialShowCommand(style, child));
  return Find(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Require(hwnd);
  if (!w) return FALSE;
  // A call from within the window's own destruction, for instance from WM_DESTROY, ends here.
  if (w->destroying) return TRUE;
  MarkDestroying(hwnd);
  Hide(hwnd, false);
  // Hide does nothing for a window that is already hidden, yet such a window can be active, so the
  // activation is passed on here.
  if (M().active == hwnd) ActivateNext(hwnd);
  KillFocusWithin(hwnd);
  SendDestroy(hwnd);
  Free(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      if (create && create->lpszName) SetTitle(hwnd, create->lpszName);
      return TRUE;
    }
    case WM_SETTEXT: SetTitle(hwnd, reinterpret_cast<LPCWSTR>(lparam)); return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) SetFocus(hwnd);
      return 0;
    default: return 0;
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
  if (detail::IsSelfOrDescendant(child, new_parent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const HWND old = w->parent;
  // The parent must change between these two steps, because SiblingsOf finds the list through it.
  // The window arrives on top of its new siblings.
  std::erase(SiblingsOf(*w), child);
  w->parent = new_parent;
  SiblingsOf(*w).push_back(child);
  if (new_parent != nullptr && M().active == child) Activate(nullptr);
  Notify(child);
  TellGeometry(child);
  return old;
}

HWND GetParent(HWND hwnd) {
  const Window* w = Require(hwnd);
  return w ? w->parent : nullptr;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Require(hwnd);
  if (!w) return FALSE;
  if (flags & SWP_HIDEWINDOW) Hide(hwnd, false);
  // Hiding can run procedures of other windows through activation and focus, so the window may be
  // gone. The call still counts as successful.
  if (!(w = Find(hwnd))) return TRUE;
  if (flags & SWP_FRAMECHANGED) w->frame_style = w->style;
  RECT rect = w->rect;
  // The move comes first and keeps the size, so the size test compares against unchanged numbers.
  // An equal size skips Bounded and with it WM_GETMINMAXINFO.
  if (!(flags & SWP_NOMOVE)) rect = MovedTo(rect, x, y);
  if (!(flags & SWP_NOSIZE) && (cx != Width(rect) || cy != Height(rect))) {
    rect = Bounded(hwnd, Resized(rect, cx, cy));
  }
  if (!(w = Find(hwnd))) return TRUE;
  if (!(flags & SWP_NOZORDER)) Restack(hwnd, insert_after);
  // This way of showing sets the flag without WM_SHOWWINDOW.
  if ((flags & SWP_SHOWWINDOW) && !w->visible) w->visible = true;
  SetGeometry(hwnd, rect, w->show_state);
  w = Find(hwnd);
  if (w && !(flags & SWP_NOACTIVATE) && !w->parent && w->visible) Activate(hwnd);
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  if (internal::IsRemoteWindow(hwnd)) return internal::RemoteShowWindow(hwnd, command);
  const Window* w = Require(hwnd);
  if (!w) return FALSE;
  // Read before anything changes: the result is the earlier visibility, and the window may be gone
  // afterwards.
  const BOOL was_visible = w->visible ? TRUE : FALSE;
  const std::optional<ShowCommand> interpreted = Interpret(command, *w);
  if (!interpreted) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return was_visible;
  }
  ShowLocal(hwnd, *interpreted);
  return was_visible;
}

BOOL IsIconic(HWND hwnd) {
  if (internal::IsRemoteWindow(hwnd)) return internal::RemoteIsIconic(hwnd);
  return IsIconicWindow(hwnd) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w && w->show_state == SW_SHOWMAXIMIZED ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (!w) return FALSE;
  for (; w; w = Find(w->parent)) {
    if (!w->visible) return FALSE;
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  const Window* w = Require(hwnd);
  if (!w || rect == nullptr) return FALSE;
  const SIZE size = ClientSize(*w);
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  const Window* w = Require(hwnd);
  if (!w || rect == nullptr) return FALSE;
  *rect = ScreenRect(*w);
  return TRUE;
}

HWND SetFocus(HWND hwnd) {
  Model& m = M();
  const HWND previous = m.focus;
  if (hwnd == nullptr) {
    KillFocusWithin(previous);
    return previous;
  }
  if (!Require(hwnd)) return nullptr;
  // Activation can itself give the focus to the top-level window, through WM_ACTIVATE in
  // DefWindowProcW, before it moves on to the wanted child.
  if (m.active != Root(hwnd)) Activate(Root(hwnd));
  if (!Find(hwnd) || m.focus == hwnd) return previous;
  // Read again, since activation may have moved the focus; the messages name this window, while
  // the caller gets the one from before the call.
  const HWND old = m.focus;
  m.focus = hwnd;
  if (Find(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd));
  // The procedure that lost the focus may have moved it elsewhere, and then this window must not
  // be told that it has it.
  if (m.focus == hwnd) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old));
  if (m.focus == hwnd && m.observer) m.observer->FocusChanged(hwnd);
  return previous;
}

HWND GetFocus() { return M().focus; }

HWND GetForegroundWindow() { return M().active; }

BOOL SetForegroundWindow(HWND hwnd) {
  if (internal::IsRemoteWindow(hwnd)) return internal::RemoteSetForegroundWindow(hwnd);
  if (!Require(hwnd)) return FALSE;
  const HWND root = Root(hwnd);
  Activate(root);
  // Activate returns early for a window that is active already, so the raise is done separately.
  Raise(root);
  if (M().observer && Find(root)) M().observer->Raised(root);
  return TRUE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Require(hwnd)) return FALSE;
  return static_cast<BOOL>(Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count) {
  const Window* w = Require(hwnd);
  if (buffer == nullptr || max_count <= 0) return 0;
  const std::wstring text = w ? w->title : std::wstring();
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
  if (const HWND local = internal::FindLocalWindow(class_name, window_name)) return local;
  return internal::FindRemoteWindow(class_name, window_name);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  const Window* w = Require(hwnd);
  if (!w) return FALSE;
  if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool iconic = w->show_state == SW_SHOWMINIMIZED;
  placement->flags = iconic && w->restore_maximized ? WPF_RESTORETOMAXIMIZED : 0;
  placement->showCmd = static_cast<UINT>(w->show_state);
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->normal_rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Window* w = Require(hwnd);
  if (!w) return FALSE;
  // The -1 merely avoids reading through a null pointer; the test below refuses that case.
  const int command = placement ? static_cast<int>(placement->showCmd) : -1;
  if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT) || !Interpret(command, *w)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stored first, because ShowWindow takes the normal rectangle, or the monitor to maximize on,
  // from here.
  w->normal_rect = placement->rcNormalPosition;
  const bool to_maximized = command == SW_SHOWMAXIMIZED;
  // Commands such as SW_SHOWNA and SW_HIDE carry no state and would not apply the new rectangle,
  // so a normal window is moved here.
  if (w->show_state == SW_SHOWNORMAL && !to_maximized && !IsMinimizeCommand(command)) {
    SetGeometry(hwnd, w->normal_rect, SW_SHOWNORMAL);
  }
  ShowWindow(hwnd, command);
  // Must follow ShowWindow, which sets the flag from the state being left; the placement's own
  // flag then takes its place.
  if (IsMinimizeCommand(command)) {
    if (Window* again = Find(hwnd)) again->restore_maximized = (placement->flags & WPF_RESTORETOMAXIMIZED) != 0;
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  if (hwnd == nullptr) return TRUE;
  if (!Require(hwnd)) return FALSE;
  Notify(hwnd);
  return TRUE;
}

// Icons and cursors are drawn by the presenter; a handle only has to be there.
HICON LoadIconW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HICON>(ULONG_PTR{0x10}); }
// A cursor's handle is its resource number above kCursorHandles.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  const ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
  if (id == 0 || id > 0xFFFF) return nullptr;
  return reinterpret_cast<HCURSOR>(kCursorHandles + id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  Model& m = M();
  // Handles are compared as they are, so a change from null to the arrow's handle is announced
  // although CurrentCursor() gives the same cursor.
  const HCURSOR previous = m.cursor;
  m.cursor = cursor;
  if (cursor != previous && m.observer) m.observer->CursorChanged();
  return previous;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  const Window* w = Find(hwnd);
  if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : detail::PrimaryMonitor();
  const RECT screen = ScreenRect(*w);
  return MonitorFromRect(&screen, flags);
}

UINT GetDpiForWindow(HWND hwnd) {
  const Window* w = Require(hwnd);
  return w ? DpiOf(*w) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const Window* w = Require(hwnd);
  if (!w || !w->proc) return 0;
  // The last use of w: the procedure may destroy its own window before it returns.
  return w->proc(hwnd, message, wparam, lparam);
}

HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID data, DWORD size) {
  Window* w = Find(hwnd);
  if (!w) return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
  if (!IsDwmAttribute(attribute) || data == nullptr || size != sizeof(DWORD)) return E_INVALIDARG;
  DWORD value = 0;
  std::memcpy(&value, data, sizeof(value));
  w->attributes[attribute] = value;
  Notify(hwnd);
  return S_OK;
}

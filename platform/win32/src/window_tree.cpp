// The windows and classes of this process: the tree, creation and destruction, stacking, window longs,
// text and attributes, and what tests and a presenter read of it.
#include <algorithm>
#include <atomic>
#include <cwctype>
#include <unordered_map>
#include <vector>

#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace detail {
namespace {

// Holds the windows and window classes of the process in one shared Tree and runs their creation
// and destruction by calling window procedures directly. Create inserts the window first, then
// sends WM_NCCREATE and WM_CREATE; Destroy marks and hides it, sends WM_DESTROY downwards, then
// lets Free remove the windows from the children up. A procedure may destroy its own window during
// a call, so the code looks the handle up again with Find after sending. Sibling lists run from
// bottom to top, so the last entry is in front. An observer, if set, hears of creation, removal
// and several changes.
constexpr ULONG_PTR kFirstHandle = 0x1000;
constexpr ULONG_PTR kHandleStep = 4;
constexpr ATOM kFirstAtom = 0xC000;
// These bits are not stored in Window::style: visible and show_state hold that state, and
// FullStyle puts the bits back when a style is read.
constexpr DWORD kStateStyles = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;

// Handles run 0x1000, 0x1004, 0x1008, clear of special values such as HWND_BOTTOM (1).
// ResetWindows does not rewind the counter, so a handle kept from before a reset does not name a
// new window.
std::atomic<ULONG_PTR> g_next_handle{kFirstHandle};

// The maps own the windows and classes, while the sibling lists hold handles only. Both are held
// by unique_ptr, so their addresses stay the same as the maps grow; Window::window_class relies on
// that.
struct Tree {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> top_levels;                                  // bottom to top
  std::map<std::wstring, std::unique_ptr<WindowClass>> classes;  // by folded name
  ATOM next_atom = kFirstAtom;
  ModelObserver* observer = nullptr;
};

Tree& T() {
  static Tree tree;
  return tree;
}

// Folds one unit at a time, so "Button" and "BUTTON" share a class key and titles compare without
// regard to case.
std::wstring Fold(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return folded;
}

// Gives the live list, not a copy, and picks it by the parent currently stored in the window. A
// null or unknown parent means the top-level list.
std::vector<HWND>& SiblingsOf(const Window& w) {
  Window* parent = Find(w.parent);
  return parent ? parent->children : T().top_levels;
}

// Returns a copy, so a caller can walk it while window procedures add or remove windows in the
// original list.
std::vector<HWND> TopToBottom(const std::vector<HWND>& bottom_to_top) {
  return std::vector<HWND>(bottom_to_top.rbegin(), bottom_to_top.rend());
}

// A default gives a top-level window a place and a size on the primary work area, and a child zero.
RECT InitialRect(bool child, int x, int y, int width, int height) {
  RECT work{};
  if (!child) SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A default width replaces the height as well, and a default x replaces y. With a work area of
  // 1600 by 1000 at the origin, the window is 1200 by 750 and starts at (200, 125). For a child
  // the work area stays empty, so the same sums give zero.
  if (width == CW_USEDEFAULT) {
    width = Width(work) * 3 / 4;
    height = Height(work) * 3 / 4;
  }
  if (x == CW_USEDEFAULT) {
    x = work.left + Width(work) / 8;
    y = work.top + Height(work) / 8;
  }
  return RECT{x, y, Plus(x, std::max(width, 0)), Plus(y, std::max(height, 0))};
}

void MarkDestroying(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->destroying = true;
  for (HWND child : w->children) MarkDestroying(child);
}

// WM_DESTROY goes to a window before its children.
void SendDestroy(HWND hwnd) {
  Window* w = Find(hwnd);
  // The flag keeps WM_DESTROY to one per window, even if a handler leads back here.
  if (!w || w->destroy_sent) return;
  w->destroy_sent = true;
  Send(hwnd, WM_DESTROY);
  // The handler may have freed the window or changed its children, so both are read afresh.
  if (Window* again = Find(hwnd)) {
    for (HWND child : TopToBottom(again->children)) SendDestroy(child);
  }
}

// A new window in the tree, announced, not yet told anything.
HWND Insert(WindowClass& window_class, DWORD ex_style, DWORD style, HWND parent, int x, int y, int width, int height) {
  const bool child = (style & WS_CHILD) != 0;
  auto window = std::make_unique<Window>();
  window->handle = NewHandle();
  window->window_class = &window_class;
  window->proc = window_class.proc;
  window->style = style & ~kStateStyles;
  window->ex_style = ex_style;
  window->frame_style = style;
  window->parent = child ? parent : nullptr;  // the owner of a top-level window plays no part here
  window->rect = window->normal_rect = InitialRect(child, x, y, width, height);

  Tree& t = T();
  const HWND hwnd = window->handle;
  // The window must be listed before the pointer is moved into the map; after the move only hwnd
  // may be used.
  SiblingsOf(*window).push_back(hwnd);
  ++window_class.windows;
  t.windows.emplace(hwnd, std::move(window));
  AddLiveWindow(hwnd);
  if (t.observer) t.observer->WindowCreated(hwnd);
  return hwnd;
}

}  // namespace

// --- Lookup ---------------------------------------------------------------------------------------

HWND NewHandle() { return reinterpret_cast<HWND>(g_next_handle.fetch_add(kHandleStep)); }

Window* Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  const auto found = T().windows.find(hwnd);
  return found == T().windows.end() ? nullptr : found->second.get();
}

HWND Root(HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = Find(w->parent)) hwnd = w->handle;
  return hwnd;
}

// A window counts as its own descendant. A null hwnd gives false, even for a null ancestor.
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  for (HWND h = hwnd; h != nullptr;) {
    if (h == ancestor) return true;
    const Window* w = Find(h);
    h = w ? w->parent : nullptr;
  }
  return false;
}

// An unknown window or one without a procedure answers 0. In Create, that 0 counts as a refusal of
// WM_NCCREATE.
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const Window* w = Find(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wparam, lparam);
}

void Notify(HWND hwnd) {
  if (T().observer && Find(hwnd)) T().observer->WindowChanged(hwnd);
}

ModelObserver* Observer() { return T().observer; }

HWND FindTopLevel(LPCWSTR class_name, LPCWSTR window_name) {
  const WindowClass* wanted = FindClass(class_name);
  // A class that was asked for but does not exist matches nothing; without this test it would be
  // taken as no class filter at all.
  if (class_name != nullptr && !wanted) return nullptr;
  const std::wstring title = window_name ? Fold(window_name) : std::wstring();
  for (HWND hwnd : TopToBottom(T().top_levels)) {
    // No null test is needed: Insert and Free keep the top-level list and the window map in step.
    const Window* w = Find(hwnd);
    if (!w->destroying && (!wanted || w->window_class == wanted) && (!window_name || Fold(w->title) == title)) {
      return hwnd;
    }
  }
  return nullptr;
}

// --- Classes --------------------------------------------------------------------------------------

bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

WindowClass* FindClass(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  Tree& t = T();
  if (IsAtom(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    // Classes are keyed by name, so an atom is found by going through them all.
    for (auto& [key, c] : t.classes) {
      if (c->atom == atom) return c.get();
    }
    return nullptr;
  }
  const auto found = t.classes.find(Fold(name));
  return found == t.classes.end() ? nullptr : found->second.get();
}

// Returns 0 for a name already taken in any case, without using up an atom. The name must be a
// real string, since Fold reads its characters.
ATOM AddClass(const WNDCLASSW& wc) {
  Tree& t = T();
  std::wstring key = Fold(wc.lpszClassName);
  if (t.classes.contains(key)) return 0;
  const ATOM atom = t.next_atom++;
  t.classes.emplace(std::move(key), std::make_unique<WindowClass>(WindowClass{wc.lpszClassName, atom, wc.lpfnWndProc}));
  return atom;
}

// The class must have no windows left, because each Window keeps a plain pointer to it; the count
// that Insert and Free maintain tells.
void RemoveClass(const WindowClass& window_class) { T().classes.erase(Fold(window_class.name)); }

// --- Creation and destruction ---------------------------------------------------------------------

HWND Create(WindowClass& window_class, CREATESTRUCTW create) {
  const HWND hwnd = Insert(window_class, create.dwExStyle, static_cast<DWORD>(create.style), create.hwndParent,
                           create.x, create.y, create.cx, create.cy);
  if ((create.style & WS_CHILD) == 0) {
    // Sent before WM_NCCREATE, so it comes before the procedure knows its object.
    const RECT bounded = Bounded(hwnd, Find(hwnd)->rect);
    // Bounded may have run the window procedure, so the window is looked up again before its
    // rectangle is stored.
    if (Window* w = Find(hwnd)) w->rect = w->normal_rect = bounded;
  }
  const Window* w = Find(hwnd);
  if (!w) return nullptr;
  // The procedure receives the position and size actually given, not CW_USEDEFAULT.
  create.x = w->rect.left;
  create.y = w->rect.top;
  create.cx = Width(w->rect);
  create.cy = Height(w->rect);
  // A refusal here goes straight to Free, so the window gets WM_NCDESTROY but no WM_DESTROY. A -1
  // from WM_CREATE goes through the whole of Destroy.
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    Free(hwnd);
    return nullptr;
  }
  if (!Find(hwnd)) return nullptr;
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    Destroy(hwnd);
    return nullptr;
  }
  // A window created visible hears its size and place once shown, as Windows tells them when showing it.
  if ((create.style & WS_VISIBLE) == 0) TellGeometry(hwnd);
  return Find(hwnd) ? hwnd : nullptr;
}

void Destroy(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (!w || w->destroying) return;
  // Marked before anything is sent: a Destroy called from a handler, for this window or a child,
  // then returns at once, and FindTopLevel passes it over.
  MarkDestroying(hwnd);
  Hide(hwnd, false);
  if (ActiveWindow() == hwnd) ActivateNext(hwnd);
  KillFocusWithin(hwnd);
  SendDestroy(hwnd);
  Free(hwnd);
}

void Free(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  w->destroying = true;
  // Children go first, so a parent hears WM_NCDESTROY after its children have.
  for (HWND child : TopToBottom(w->children)) Free(child);
  if (!Find(hwnd)) return;
  Send(hwnd, WM_NCDESTROY);
  w = Find(hwnd);
  if (!w) return;
  Tree& t = T();
  ForgetWindowMessages(hwnd);
  // The list entry and the class count are reached through the window, so both are updated before
  // the map entry is erased.
  std::erase(SiblingsOf(*w), hwnd);
  --w->window_class->windows;
  ForgetActivation(hwnd);
  t.windows.erase(hwnd);
  // By now the handle is unknown to Find, so the observer can use it only as a key.
  if (t.observer) t.observer->WindowDestroyed(hwnd);
}

// --- Tree and stacking ----------------------------------------------------------------------------

void Reparent(HWND child, HWND new_parent) {
  Window* w = Find(child);
  // The old list must be left before parent changes, because SiblingsOf chooses the list by
  // parent. The child arrives on top of its new siblings.
  std::erase(SiblingsOf(*w), child);
  w->parent = new_parent;
  SiblingsOf(*w).push_back(child);
}

void Raise(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  std::vector<HWND>& siblings = SiblingsOf(*w);
  std::erase(siblings, hwnd);
  siblings.push_back(hwnd);
}

// The model has no topmost band: HWND_TOPMOST raises and HWND_NOTOPMOST keeps the order.
void Restack(HWND hwnd, HWND insert_after) {
  std::vector<HWND>& siblings = SiblingsOf(*Find(hwnd));
  const bool to_top = insert_after == HWND_TOP || insert_after == HWND_TOPMOST;
  const bool to_bottom = insert_after == HWND_BOTTOM;
  const bool below_sibling = !to_top && !to_bottom && insert_after != hwnd &&
                             std::find(siblings.begin(), siblings.end(), insert_after) != siblings.end();
  if (!to_top && !to_bottom && !below_sibling) return;
  // With A, B, C from bottom to top, placing C after B first leaves A, B, then inserts C before B:
  // A, C, B. The position is searched for again because the erase shifts the entries.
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

// --- Window longs, text and attributes ------------------------------------------------------------

DWORD FullStyle(const Window& w) {
  DWORD style = w.style;
  if (w.visible) style |= WS_VISIBLE;
  if (w.show_state == SW_SHOWMINIMIZED) style |= WS_MINIMIZE;
  if (w.show_state == SW_SHOWMAXIMIZED) style |= WS_MAXIMIZE;
  // Windows keeps every top-level window clipped by its siblings, whatever style it is given.
  if (w.parent == nullptr) style |= WS_CLIPSIBLINGS;
  return style;
}

bool IsLongIndex(int index, bool pointer_sized) {
  return index == GWLP_USERDATA || index == GWL_STYLE || index == GWL_EXSTYLE ||
         (pointer_sized && index == GWLP_WNDPROC);
}

LONG_PTR ReadLong(const Window& w, int index) {
  switch (index) {
    case GWLP_USERDATA:
      return w.user_data;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w.proc);
    case GWL_STYLE:
      // Going through LONG extends the sign: on 64-bit, a style of 0x80000000 reads as
      // 0xFFFFFFFF80000000.
      return static_cast<LONG>(FullStyle(w));
    default:
      return static_cast<LONG>(w.ex_style);
  }
}

// The window must exist and the index must have passed IsLongIndex, since any other index falls
// through to the extended style. User data and the procedure return early, without notifying the
// observer.
LONG_PTR WriteLong(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  const LONG_PTR old = ReadLong(*w, index);
  switch (index) {
    case GWLP_USERDATA:
      w->user_data = value;
      return old;
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_STYLE:
      w->style = static_cast<DWORD>(value) & ~kStateStyles;
      // Only the visible bit carries over into state; the minimize and maximize bits are dropped
      // and show_state stays as it was.
      w->visible = (static_cast<DWORD>(value) & WS_VISIBLE) != 0;
      break;
    default:
      w->ex_style = static_cast<DWORD>(value);
      break;
  }
  Notify(hwnd);
  return old;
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

namespace {

// What other processes may ask of this one's windows: only its own top-level windows, and nothing of
// the Win32 functions' last error.
class PeerView final : public LocalWindows {
 public:
  HWND FindTopLevel(LPCWSTR class_name, LPCWSTR window_name) override {
    // The qualifier is needed: the member hides the outer function, and a bare call would call
    // itself without end.
    return detail::FindTopLevel(class_name, window_name);
  }
  bool IsTopLevel(HWND hwnd) override {
    const std::vector<HWND>& tops = T().top_levels;
    return hwnd != nullptr && std::find(tops.begin(), tops.end(), hwnd) != tops.end();
  }
  BOOL Show(HWND hwnd, int command) override { return Find(hwnd) ? detail::Show(hwnd, command) : FALSE; }
  BOOL BringToFront(HWND hwnd, std::string_view activation_token) override {
    if (!Find(hwnd)) return FALSE;
    detail::BringToFront(hwnd, activation_token);
    return TRUE;
  }
  LRESULT CopyData(HWND hwnd, ULONG_PTR tag, std::span<const std::uint8_t> data) override {
    // The receiver reads the data in place, as on Windows, and may keep no pointer to it.
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    // Both the copy and this structure live on the stack frame until Send returns, and writes by
    // the receiver do not reach the caller's data. Empty data is passed as a null pointer with
    // size 0.
    COPYDATASTRUCT message{tag, static_cast<DWORD>(copy.size()), copy.empty() ? nullptr : copy.data()};
    return Find(hwnd) ? Send(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message)) : FALSE;
  }
  BOOL IsIconic(HWND hwnd) override {
    const Window* w = Find(hwnd);
    return w && w->show_state == SW_SHOWMINIMIZED ? TRUE : FALSE;
  }
  HWND NewHandle() override { return detail::NewHandle(); }
};

}  // namespace

LocalWindows& TreeForPeers() {
  static PeerView view;
  return view;
}

void ResetWindows() {
  Tree& t = T();
  // Windows go before the classes they point to. No messages are sent and the observer is not
  // told.
  t.windows.clear();
  t.top_levels.clear();
  t.classes.clear();
  t.next_atom = kFirstAtom;
  t.observer = nullptr;
  ResetActivation();
}

}  // namespace detail

// --- What tests and a presenter read --------------------------------------------------------------

using detail::Find;

std::optional<WindowState> StateOf(HWND hwnd) {
  const detail::Window* w = Find(hwnd);
  if (!w) return std::nullopt;
  return WindowState{w->window_class->name, w->title,      w->parent, detail::FullStyle(*w), w->rect, w->visible,
                     w->show_state,         w->normal_rect};
}

std::vector<HWND> TopLevelWindows() { return detail::T().top_levels; }

std::vector<HWND> ChildrenOf(HWND hwnd) {
  const detail::Window* w = Find(hwnd);
  return w ? w->children : std::vector<HWND>();
}

// Nothing is returned both for an unknown window and for an attribute that was not set.
std::optional<DWORD> DwmAttribute(HWND hwnd, DWORD attribute) {
  const detail::Window* w = Find(hwnd);
  if (!w) return std::nullopt;
  const auto found = w->attributes.find(attribute);
  if (found == w->attributes.end()) return std::nullopt;
  return found->second;
}

void SetWindowPixels(HWND hwnd, std::shared_ptr<const Pixels> pixels) {
  detail::Window* w = Find(hwnd);
  if (!w) return;
  w->pixels = std::move(pixels);
  if (ModelObserver* observer = detail::Observer()) observer->PixelsChanged(hwnd);
}

std::shared_ptr<const Pixels> WindowPixels(HWND hwnd) {
  const detail::Window* w = Find(hwnd);
  return w ? w->pixels : nullptr;
}

void SetNativeContent(HWND hwnd, void* widget) {
  detail::Window* w = Find(hwnd);
  // Setting the same widget again stops here, so the observer is not notified without a change.
  if (!w || w->native_content == widget) return;
  w->native_content = widget;
  detail::Notify(hwnd);
}

void* NativeContent(HWND hwnd) {
  const detail::Window* w = Find(hwnd);
  return w ? w->native_content : nullptr;
}

// The pointer is not owned: the observer must outlive its use here or be replaced, with null to
// stop reports. Windows that already exist are not announced to it.
void SetObserver(ModelObserver* observer) { detail::T().observer = observer; }

}  // namespace win32model

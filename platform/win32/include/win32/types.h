// Types, structures and constants of the Win32 subset, with the sizes and values Windows gives them.
// wchar_t is 32 bits here; callers must not assume its width.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using PDWORD_PTR = DWORD_PTR*;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = std::int32_t;
using LSTATUS = LONG;
using ATOM = WORD;
using COLORREF = DWORD;

using CHAR = char;
using WCHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCCH = const char*;
using LPWSTR = wchar_t*;
using PWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PCWSTR = const wchar_t*;
using LPCWCH = const wchar_t*;
using LPVOID = void*;
using PVOID = void*;
using LPCVOID = const void*;
using LPBOOL = BOOL*;
using LPDWORD = DWORD*;
using HANDLE = void*;
using HLOCAL = HANDLE;

// Gives each handle its own pointer type, so the compiler rejects an HWND where an HMENU is
// expected. Plain void* handles would convert silently.
#define QT_DECLARE_HANDLE(name) \
  struct name##__ {             \
    int unused;                 \
  };                            \
  using name = name##__*  // NOLINT(bugprone-macro-parentheses): a declared name cannot be parenthesised

QT_DECLARE_HANDLE(HWND);
QT_DECLARE_HANDLE(HINSTANCE);
QT_DECLARE_HANDLE(HICON);
QT_DECLARE_HANDLE(HBRUSH);
QT_DECLARE_HANDLE(HMENU);
QT_DECLARE_HANDLE(HMONITOR);
QT_DECLARE_HANDLE(HKEY);
#undef QT_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;

using FARPROC = INT_PTR (*)();
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Macros, as in Windows' own headers (and GLib's, which may come first).
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Signed, because a monitor left of or above the primary one has negative coordinates.
struct POINT {
  LONG x;
  LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
  LONG cx;
  LONG cy;
};

// The right and bottom edges lie just outside the rectangle: left 100 and right 300 make a width
// of 200, with 299 the last column inside.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// On Windows the caller sets `length` to the structure's size before the call.
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
// Three UINTs, two points and a rectangle: 12 + 16 + 16 = 44, with no padding.
static_assert(sizeof(WINDOWPLACEMENT) == 44);

// WM_COPYDATA's lparam: the receiver may read the data only while it handles the message.
struct COPYDATASTRUCT {
  // A number whose meaning sender and receiver agree on; cbData counts the bytes at lpData, not
  // characters.
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
};
using PCOPYDATASTRUCT = COPYDATASTRUCT*;

// WM_GETMINMAXINFO's lparam points to this, and the window procedure changes it in place.
// ptMinTrackSize is the smallest size a user can drag the window to.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct MONITORINFO {
  // On Windows the caller sets this to the structure's size before GetMonitorInfoW.
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;
// 4 + 16 + 16 + 4 = 40.
static_assert(sizeof(MONITORINFO) == 40);

// Counts characters with the final zero, so a family name has at most 31.
constexpr int LF_FACESIZE = 32;

// With a 32-bit wchar_t the face name takes 128 bytes and the structure 156, where Windows has 64
// and 92. Sizes must come from sizeof, not from Windows' numbers.
struct LOGFONTW {
  LONG lfHeight;  // negative: the character height in pixels
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};

struct NONCLIENTMETRICSW {
  // The caller's sizeof of this structure. The five fonts make it 824 bytes here against 504 on
  // Windows.
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  // The font that SystemParametersInfoW fills from the desktop's interface font.
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};

// What the lparam of WM_NCCREATE and WM_CREATE points to. The size and position fields run in the
// reverse order of CreateWindowExW's parameters, so fill them by name.
struct CREATESTRUCTW {
  // CreateWindowExW's last argument, the usual way to hand a window procedure its object before
  // GWLP_USERDATA is set.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

struct MSG {
  // Null for a thread message, which belongs to no window.
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// Declared but not defined: callers can pass a pointer, such as null, but cannot build one.
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// 4 + 2 + 2 + 8 = 16 bytes without padding.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
// Compares field by field, the cheap integers first, so most differing ids are told apart without
// the loop.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
using IID = GUID;
using KNOWNFOLDERID = GUID;
using REFIID = const IID&;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

// Resources.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
// A number in a pointer's clothing, not a string: it must never be dereferenced. IDC_ARROW and
// IDI_APPLICATION share 32512 and differ only in the function that loads them.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

// Words of a parameter.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
// The cast to short restores the sign, which a plain LOWORD would lose: 0xFFF6 is -10, not 65526.
// Points left of the primary monitor need this.
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
// Signed as well: a high word of 0xFF88 is -120, one notch towards the user.
#define GET_WHEEL_DELTA_WPARAM(wp) (static_cast<short>(HIWORD(wp)))
// Both halves are cut to 16 bits first, or a negative low word would spill into the high one:
// MAKELPARAM(-10, 5) is 0x0005FFF6. The step through DWORD keeps the upper half of a 64-bit LPARAM
// zero.
#define MAKELPARAM(l, h) \
  (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h))) << 16)))
#define MAKEWPARAM(l, h) \
  (static_cast<WPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h))) << 16)))
// One notch of an ordinary wheel; finer wheels send smaller steps, to be added up.
#define WHEEL_DELTA 120

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
// Makes GetMessageW return 0, which ends the message loop.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr int HTCLIENT = 1;  // the low word of WM_SETCURSOR's lparam over a client area
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_GETOBJECT = 0x003D;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// Arrives before WM_CREATE, and WM_NCDESTROY comes after WM_DESTROY as a window's last message, so
// per-window data can live between the two.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// Wheel messages carry screen coordinates, whereas WM_MOUSEMOVE and the button messages carry
// client coordinates.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
// The high word of wparam says which button: XBUTTON1 or XBUTTON2.
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// wparam holds the new DPI in both words, and lparam points to the suggested window rectangle.
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
// Messages from here to 0x7FFF are private to a window class; those from WM_APP to 0xBFFF are the
// application's own.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// SendMessageTimeoutW's flags.
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// WM_SIZE's wparam; the WA_ values are the low word of WM_ACTIVATE's.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr WORD XBUTTON1 = 0x0001;
constexpr WORD XBUTTON2 = 0x0002;
// Bits that combine in a mouse message's wparam: the left button with Control held is 0x0009. Test
// them with &, not ==.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
// The Alt key. With it held, keys arrive as WM_SYSKEYDOWN rather than WM_KEYDOWN.
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_F5 = 0x74;
constexpr int VK_F11 = 0x7A;
constexpr int VK_BROWSER_BACK = 0xA6;

// Window and class styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
// Two bits, 0x00800000 and 0x00400000, so a test for a caption must compare the masked style with
// the whole value.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_POPUP = 0x80000000;
// The caption, system menu, sizing frame and both boxes together: 0xC00000 + 0x80000 + 0x40000 +
// 0x20000 + 0x10000.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// The smallest int, which no real position or size uses.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Negative indexes name the window's own fields. The GWLP_ ones hold pointers, so they need the
// LongPtr functions: GetWindowLongW's 32 bits would cut them.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// The NO flags make SetWindowPos ignore the matching arguments, so SWP_NOSIZE | SWP_NOMOVE leaves
// the rectangle alone.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
// Markers for SetWindowPos's insert_after, not windows; they must not be used as handles
// elsewhere.
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))

constexpr UINT WPF_SETMINPOSITION = 0x0001;
// Says that a minimized window returns to the maximized state when restored.
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

// What the MonitorFrom functions answer when nothing matches: null, the primary monitor or the
// nearest one.
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
constexpr UINT SPI_GETWORKAREA = 0x0030;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETCLIENTAREAANIMATION = 0x1042;
constexpr UINT SPI_SETCLIENTAREAANIMATION = 0x1043;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
// The DPI at 100 % scaling: a length of 10 becomes 15 at 144 DPI.
constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Errors and results.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
// The buffer is too small for the value; RegGetValueW then reports the size needed.
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

constexpr HRESULT S_OK = 0;
// A success code although it is not zero, so results are tested with SUCCEEDED or FAILED, not
// against S_OK.
constexpr HRESULT S_FALSE = 1;
// The top bit marks a failure. The cast makes the value negative, which is what FAILED looks for.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
// Keeps the low 16 bits of the error under the Win32 prefix: 5 (ERROR_ACCESS_DENIED) becomes
// 0x80070005, which is E_ACCESSDENIED. Zero stays S_OK, as the prefix would turn it into a
// failure.
constexpr inline HRESULT HRESULT_FROM_WIN32(DWORD e) {
  return e == 0 ? S_OK : static_cast<HRESULT>((e & 0x0000FFFFu) | 0x80070000u);
}
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Registry.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
// Root keys are fixed numbers, not pointers to anything.
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
// Each type's flag is 1 shifted by its REG_ number: REG_SZ (1) gives 0x2 and REG_DWORD (4) gives
// 0x10. Joined flags accept several types.
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_NOEXPAND = 0x10000000;

// Desktop window manager attributes.
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
// The colour attributes take a COLORREF, whose lowest byte is red: 0x00BBGGRR.
constexpr DWORD DWMWA_BORDER_COLOR = 34;
constexpr DWORD DWMWA_CAPTION_COLOR = 35;
constexpr DWORD DWMWA_TEXT_COLOR = 36;

// Kernel, console, text.
constexpr DWORD ATTACH_PARENT_PROCESS = static_cast<DWORD>(-1);
constexpr UINT CP_UTF8 = 65001;
// Counts the final zero. Longer paths exist, so ExecutableFolder uses this as a first size and
// doubles it as needed.
constexpr DWORD MAX_PATH = 260;
// Makes the conversion fail on malformed text, with ERROR_NO_UNICODE_TRANSLATION, instead of
// putting in replacement characters.
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// COM.
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

// The id SHGetKnownFolderPath takes for the user's local, non-roaming application data. `inline`
// gives the whole program one object.
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

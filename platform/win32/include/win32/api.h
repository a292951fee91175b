// Functions of the Win32 subset, with the signatures and meanings Windows gives them.
// Window functions must be called on the thread that runs the message loop (the main thread);
// PostMessageW and PostQuitMessage may be called from any thread.
#pragma once

#include "win32/types.h"

// Windows and classes.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
HWND SetParent(HWND child, HWND new_parent);
HWND GetParent(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// Grows a client rectangle by the frame the model gives `style` at the system DPI.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max_count);
int GetWindowTextLengthW(HWND hwnd);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// The pointer's shape, for the whole desktop, until the next call; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);

// Monitors and DPI.
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
UINT GetDpiForWindow(HWND hwnd);
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT win_ini);
// The rectangle around all monitors (SM_XVIRTUALSCREEN to SM_CYVIRTUALSCREEN); 0 for anything else.
int GetSystemMetrics(int index);
int MulDiv(int number, int numerator, int denominator);

// Messages and timers.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
// Negative while `key` is down, as the key messages dispatched so far on this thread say.
SHORT GetKeyState(int key);
LRESULT DispatchMessageW(const MSG* msg);
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// A window of another process takes WM_COPYDATA only; its answer must come within `timeout_ms`.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, UINT timeout_ms,
                            PDWORD_PTR result);
void PostQuitMessage(int exit_code);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Desktop window manager.
HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID data, DWORD size);

// Registry of the current user, and the machine's values a test sets (win32model::SetMachineValue).
// Strings are never expanded.
LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD data_size);
LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value, DWORD type, LPCVOID data, DWORD data_size);

// Kernel.
// Milliseconds of the model's clock: virtual in tests.
ULONGLONG GetTickCount64();
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
void SetLastError(DWORD error);
HMODULE GetModuleHandleW(LPCWSTR module_name);
// The executable's path for a null module or the executable's handle; other modules are not known.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);
HMODULE LoadLibraryW(LPCWSTR file_name);
FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name);
BOOL FreeLibrary(HMODULE module);
LPWSTR GetCommandLineW();
// %NAME% replaced by the environment's NAME where it is set; the size needed, in characters with the
// final zero, or 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
HLOCAL LocalFree(HLOCAL memory);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_count, LPSTR multi, int multi_size,
                        LPCCH default_char, LPBOOL used_default_char);
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH multi, int multi_count, LPWSTR wide, int wide_size);

// Console.
BOOL AttachConsole(DWORD process_id);
BOOL AllocConsole();
BOOL IsDebuggerPresent();

// Shell.
LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT show_command);
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);
HRESULT SetCurrentProcessExplicitAppUserModelID(PCWSTR app_id);

// COM.
HRESULT CoInitializeEx(LPVOID reserved, DWORD co_init);
void CoUninitialize();
LPVOID CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(LPVOID memory);

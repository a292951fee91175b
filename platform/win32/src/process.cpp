// Process services: last error, modules, console, debugger, COM apartments and task memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "text.h"
#include "win32/api.h"

namespace {

thread_local DWORD last_error = ERROR_SUCCESS;

// Modules. Built-in modules are static objects whose addresses are their handles; other handles
// come from dlopen and are counted here, so that a stale or foreign handle is refused rather than
// handed to dlclose.
struct BuiltinModule {
  std::string_view name;  // lower case, without ".dll"
  std::string_view export_name;
  FARPROC export_address;
};

BOOL WINAPI EnableNonClientDpiScaling(HWND) { return TRUE; }

// Through void(*)(), the type meant for casts between function types.
const BuiltinModule kUser32{"user32", "EnableNonClientDpiScaling",
                            reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&EnableNonClientDpiScaling))};
const BuiltinModule kExecutable{"", "", nullptr};

HMODULE HandleOf(const BuiltinModule& module) { return reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&module)); }

const BuiltinModule* BuiltinFromHandle(HMODULE handle) {
  for (const BuiltinModule* module : {&kUser32, &kExecutable}) {
    if (HandleOf(*module) == handle) return module;
  }
  return nullptr;
}

bool IsUser32(std::wstring_view name) {
  std::wstring lower;
  for (const wchar_t c : name) lower += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
  return lower == L"user32" || lower == L"user32.dll";
}

struct LoadedLibraries {
  std::mutex mutex;
  std::map<void*, int> references;
};

LoadedLibraries& Libraries() {
  static LoadedLibraries libraries;
  return libraries;
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The process has at most one console, as on Windows.
std::mutex console_mutex;
bool has_console = false;

BOOL TakeConsole(bool available, DWORD error_when_not) {
  const std::lock_guard lock(console_mutex);
  if (has_console) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!available) {
    SetLastError(error_when_not);
    return FALSE;
  }
  has_console = true;
  return TRUE;
}

struct Apartment {
  int initializations = 0;
  DWORD model = 0;
};
thread_local Apartment apartment;

}  // namespace

DWORD GetLastError() { return last_error; }

void SetLastError(DWORD error) { last_error = error; }

HMODULE GetModuleHandleW(LPCWSTR module_name) {
  if (module_name == nullptr) return HandleOf(kExecutable);
  // User32 is part of every process that has windows.
  if (IsUser32(module_name)) return HandleOf(kUser32);
  return Fail(ERROR_MOD_NOT_FOUND);
}

HMODULE LoadLibraryW(LPCWSTR file_name) {
  if (file_name == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (IsUser32(file_name)) return HandleOf(kUser32);
  const auto path = win32services::ToUtf8(file_name, /*strict=*/true);
  if (!path) return Fail(ERROR_MOD_NOT_FOUND);
  void* library = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Fail(ERROR_MOD_NOT_FOUND);
  auto& libraries = Libraries();
  const std::lock_guard lock(libraries.mutex);
  ++libraries.references[library];
  return static_cast<HMODULE>(library);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
  if (proc_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (const BuiltinModule* builtin = BuiltinFromHandle(module)) {
    if (builtin->export_address != nullptr && builtin->export_name == proc_name) return builtin->export_address;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  auto& libraries = Libraries();
  const std::lock_guard lock(libraries.mutex);
  if (libraries.references.count(module) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(module, proc_name);
  if (symbol == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (BuiltinFromHandle(module) != nullptr) return TRUE;
  auto& libraries = Libraries();
  const std::lock_guard lock(libraries.mutex);
  const auto found = libraries.references.find(module);
  if (found == libraries.references.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--found->second == 0) libraries.references.erase(found);
  dlclose(module);
  return TRUE;
}

HLOCAL LocalFree(HLOCAL memory) {
  // Blocks handed out for LocalFree (the argument array) come from malloc.
  std::free(memory);
  return nullptr;
}

BOOL AttachConsole(DWORD process_id) {
  if (process_id != ATTACH_PARENT_PROCESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The parent's console is the terminal our output already goes to, if it goes to one.
  return TakeConsole(isatty(STDOUT_FILENO) || isatty(STDERR_FILENO), ERROR_INVALID_HANDLE);
}

BOOL AllocConsole() {
  // Our console is the controlling terminal; standard handles then lead to it, as after AllocConsole.
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const BOOL taken = TakeConsole(terminal >= 0, ERROR_ACCESS_DENIED);
  if (taken) {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(terminal, standard);
  }
  if (terminal >= 0) close(terminal);
  return taken;
}

BOOL IsDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    constexpr std::string_view kTracer = "TracerPid:";
    if (line.starts_with(kTracer)) return std::atoi(line.c_str() + kTracer.size()) != 0 ? TRUE : FALSE;
  }
  return FALSE;
}

HRESULT CoInitializeEx(LPVOID, DWORD co_init) {
  // Only the apartment bit decides compatibility; the other flags are hints.
  const DWORD model = co_init & COINIT_APARTMENTTHREADED;
  if (apartment.initializations > 0 && apartment.model != model) return RPC_E_CHANGED_MODE;
  apartment.model = model;
  return apartment.initializations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (apartment.initializations > 0) --apartment.initializations;
}

LPVOID CoTaskMemAlloc(std::size_t size) {
  // A zero-byte request still yields a distinct block, as on Windows.
  return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID memory) { std::free(memory); }

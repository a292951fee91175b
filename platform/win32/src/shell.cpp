// Shell services: known folders and opening an address with the desktop's opener.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <thread>

#include "text.h"
#include "user_folders.h"
#include "win32/api.h"

extern char** environ;

namespace {

// ShellExecuteW's results: above 32 is success.
constexpr INT_PTR kShellSuccess = 42;
constexpr INT_PTR kShellFileNotFound = 2;
constexpr INT_PTR kShellNoAssociation = 31;

HINSTANCE ShellResult(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

bool IsOpenVerb(LPCWSTR operation) {
  if (operation == nullptr) return true;
  std::wstring verb;
  for (const wchar_t* c = operation; *c != L'\0'; ++c) verb += static_cast<wchar_t>(std::towlower(*c));
  return verb == L"open";
}

std::string Opener() {
  const char* configured = std::getenv("QUENLORE_OPENER");
  return configured != nullptr && configured[0] != '\0' ? configured : "xdg-open";
}

// Starts the opener without a shell, the address as its only argument, and reaps it from a
// detached thread so that it neither lingers as a zombie nor is waited for here.
bool SpawnOpener(const std::string& address) {
  std::string opener = Opener();
  std::string argument = address;
  char* argv[] = {opener.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

}  // namespace

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD, HANDLE, PWSTR* path) {
  if (path == nullptr) return E_INVALIDARG;
  *path = nullptr;
  if (!(id == FOLDERID_LocalAppData)) return E_INVALIDARG;
  auto folder = win32services::DataHome();
  if (!folder) return E_FAIL;
  // Windows gives folders without a trailing separator.
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  const std::wstring wide = win32services::FromUtf8Escaped(*folder);
  auto* copy = static_cast<PWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
  *path = copy;
  return S_OK;
}

// Opening an address or document: parameters and folder only matter when starting a program,
// which this never does.
HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
  if (!IsOpenVerb(operation)) return ShellResult(kShellNoAssociation);
  if (file == nullptr || *file == L'\0') return ShellResult(kShellFileNotFound);
  const auto address = win32services::ToUtf8(file, /*strict=*/true);
  if (!address || !SpawnOpener(*address)) return ShellResult(kShellFileNotFound);
  return ShellResult(kShellSuccess);
}

// The desktop here knows the program by its window's class, which the presenter sets; there is no
// taskbar grouping to name.
HRESULT SetCurrentProcessExplicitAppUserModelID(PCWSTR app_id) { return app_id == nullptr ? E_INVALIDARG : S_OK; }

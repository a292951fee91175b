// The Windows program started as a process by a test, from the test's own folder or another one, and
// ended when the test is done with it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <cwctype>
#include <map>
#include <optional>
#include <string>

#include "win32/module.h"
#include "win32/win32.h"
#include "win32_window.h"

namespace program {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Wine's first start of a program in a prefix takes seconds.
constexpr auto kStartLimit = 60s;
constexpr auto kExitLimit = 20s;

inline bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Variables by name, case aside as Windows compares them.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};
using Environment = std::map<std::wstring, std::wstring, NoCase>;

// The test's own environment with `changes` made, as CreateProcessW takes it.
inline std::wstring EnvironmentBlock(const Environment& changes) {
  Environment variables;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text(entry);
      // Drive variables ("=C:") start with '='.
      const std::size_t equals = text.find(L'=', 1);
      if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : changes) variables[name] = value;
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  return block + L'\0';
}

// What a new process is: its handle, closed when the process is done with, and ended if still running.
class Program {
 public:
  // `folder`: where the program lies; empty, beside the test. `changes`: to the test's environment, for
  // this process only.
  explicit Program(const std::wstring& arguments = L"", const std::wstring& folder = L"",
                   const Environment& changes = {}) {
    std::wstring command = L"\"" + (folder.empty() ? win32::ExecutableFolder() : folder) + L"\\QuenloreTesse.exe\"";
    if (!arguments.empty()) command += L" " + arguments;
    // What the program says on its standard error lands in the test's log.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::wstring environment = EnvironmentBlock(changes);
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Program() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      if (const HWND window = Window()) PostMessageW(window, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_, 5000) == WAIT_TIMEOUT) TerminateProcess(process_, 2);
    }
    CloseHandle(process_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  explicit operator bool() const { return process_ != nullptr; }

  // The exit code, once the process has ended within `limit`.
  std::optional<DWORD> Exit(std::chrono::milliseconds limit) const {
    if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

  // The program's main window once it is shown (its class belongs to this program alone).
  HWND Window() const {
    const HWND window = FindWindowW(Win32Window::kClassName, nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
  }

  HWND WaitForWindow() const {
    const auto limit = Clock::now() + kStartLimit;
    while (Clock::now() < limit) {
      if (const HWND window = Window()) return window;
      if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
  }

 private:
  HANDLE process_ = nullptr;
};

}  // namespace program

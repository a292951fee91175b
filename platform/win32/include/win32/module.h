// A loaded library, owned: freed when its owner goes. And the folder the program runs from, where what
// it ships lies.
#pragma once

#include <bit>
#include <string>
#include <utility>

#include "win32/win32.h"

namespace win32 {

class Module {
 public:
  Module() = default;
  // Empty when the library cannot be loaded; GetLastError says why.
  explicit Module(const std::wstring& file) : handle_(LoadLibraryW(file.c_str())) {}
  // Takes a library loaded otherwise (null: empty).
  explicit Module(HMODULE handle) : handle_(handle) {}
  ~Module() {
    if (handle_) FreeLibrary(handle_);
  }
  Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Module& operator=(Module other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  explicit operator bool() const { return handle_ != nullptr; }
  // The exported function `name` as `Function` (a function pointer type), or null.
  template <typename Function>
  Function Find(const char* name) const {
    const FARPROC found = handle_ ? GetProcAddress(handle_, name) : nullptr;
    return found ? std::bit_cast<Function>(found) : nullptr;
  }

 private:
  HMODULE handle_ = nullptr;
};

// The executable's folder, without a trailing separator; empty when it cannot be found.
inline std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

}  // namespace win32

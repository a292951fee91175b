// Named mutexes of the user's session, shared across processes. What is modelled is existence
// (nothing here waits on a mutex): the first process to name one holds an flock on
// <runtime folder>/mutex-<Name>, which the kernel drops when that process ends, crash included.
// The lock files stay: removing one could let a second holder lock a fresh file of the same name.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "file_descriptor.h"
#include "text.h"
#include "user_folders.h"
#include "win32/api.h"

namespace {

using win32services::FileDescriptor;

constexpr DWORD kErrorFilenameTooLong = 206;
constexpr std::size_t kMaxFileName = 255;

struct NamedMutex {
  FileDescriptor lock;  // not open when another process holds the name
  int handles = 0;
};

struct MutexTable {
  std::mutex mutex;
  std::uintptr_t last_handle = 0;
  std::map<std::uintptr_t, std::string> handles;  // handle -> file name, empty for an unnamed mutex
  std::map<std::string, NamedMutex> named;        // by file name
};

MutexTable& Table() {
  static MutexTable table;
  return table;
}

// A session has one namespace here, so "Global\" names are treated as "Local\" ones; an
// unprefixed name lives in the session namespace on Windows too. Names compare with case.
std::wstring_view SessionName(std::wstring_view name) {
  for (const std::wstring_view prefix : {L"Local\\", L"Global\\"}) {
    if (name.starts_with(prefix)) return name.substr(prefix.size());
  }
  return name;
}

std::string LockFileName(std::wstring_view name) {
  const std::string utf8 = *win32services::ToUtf8(name, /*strict=*/false);
  std::string file = "mutex-";
  for (const char byte : utf8) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      file += byte;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      file += escaped;
    }
  }
  return file;
}

HANDLE NewHandle(MutexTable& table, std::string file) {
  table.last_handle += 4;
  table.handles.emplace(table.last_handle, std::move(file));
  return reinterpret_cast<HANDLE>(table.last_handle);
}

// Takes the name for this process, or learns that another process holds it.
std::optional<NamedMutex> Claim(const std::string& file, DWORD& error) {
  const auto folder = win32services::RuntimeFolder();
  if (!folder) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  const std::string path = *folder + "/" + file;
  FileDescriptor lock(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.IsOpen()) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  if (flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
    error = ERROR_SUCCESS;
    return NamedMutex{std::move(lock), 1};
  }
  if (errno != EWOULDBLOCK) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  error = ERROR_ALREADY_EXISTS;
  return NamedMutex{FileDescriptor(), 1};
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) {
  auto& table = Table();
  const std::lock_guard guard(table.mutex);
  const std::wstring_view session_name = name == nullptr ? std::wstring_view() : SessionName(name);
  if (session_name.empty()) {
    SetLastError(ERROR_SUCCESS);
    return NewHandle(table, {});
  }
  std::string file = LockFileName(session_name);
  if (file.size() > kMaxFileName) {
    SetLastError(kErrorFilenameTooLong);
    return nullptr;
  }
  if (const auto existing = table.named.find(file); existing != table.named.end()) {
    ++existing->second.handles;
    SetLastError(ERROR_ALREADY_EXISTS);
    return NewHandle(table, std::move(file));
  }
  DWORD error = ERROR_SUCCESS;
  auto claimed = Claim(file, error);
  SetLastError(error);
  if (!claimed) return nullptr;
  table.named.emplace(file, std::move(*claimed));
  return NewHandle(table, std::move(file));
}

BOOL CloseHandle(HANDLE handle) {
  auto& table = Table();
  const std::lock_guard guard(table.mutex);
  const auto found = table.handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == table.handles.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (const auto named = table.named.find(found->second); named != table.named.end()) {
    // The last handle lets the name go; closing the lock file releases the flock.
    if (--named->second.handles == 0) table.named.erase(named);
  }
  table.handles.erase(found);
  return TRUE;
}

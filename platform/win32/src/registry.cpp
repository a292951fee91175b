// The registry of the current user, kept in one file (format: registry_file.h):
//   $XDG_CONFIG_HOME/quenlore-tesse/registry   (else ~/.config/quenlore-tesse/registry)
//
// The file is read at every call, as another process may have written it. Writes replace it whole
// and atomically (temporary file, fsync, rename, fsync of the folder) under a lock on the folder,
// so readers see the old or the new file, never a mix. A file that cannot be read or fails any check
// holds nothing; before the next write replaces it, it is kept aside as registry.damaged-<date>, so
// that nothing is lost without a trace. Temporary files left by processes that died while writing go
// at the next write. Missing folders are made 0700 and the file is 0600; a folder that exists keeps
// the permissions its owner gave it, and when it cannot be written the write fails with one line on
// standard error.
//
// What the file does not hold, the desktop may answer (win32model::SetDesktopValue): values such as
// the theme preference, kept in memory by the presenter that reads them from the desktop.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_descriptor.h"
#include "registry_file.h"
#include "user_folders.h"
#include "win32/api.h"
#include "win32/model.h"

namespace {

using win32services::Bytes;
using win32services::FileDescriptor;
using win32services::Hive;
using Key = win32services::RegistryKey;
using Value = win32services::RegistryValue;

constexpr std::size_t kMaxFileSize = 8u << 20;
constexpr std::size_t kMaxDataSize = win32services::kMaxRegistryDataSize;
constexpr DWORD kTypeRestrictions = 0x0000FFFF;
constexpr DWORD kErrorWriteFault = 29;
constexpr const char* kFolderName = "quenlore-tesse";
constexpr const char* kFileName = "registry";
constexpr std::string_view kTemporarySuffix = ".tmp";
// Names tried for a damaged file kept aside within the same second.
constexpr int kMaxDamagedNames = 100;

struct Loaded {
  Hive hive;
  // A file is there but holds nothing that can be trusted.
  bool damaged = false;
};

Loaded Load(int folder) {
  const FileDescriptor file(openat(folder, kFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsOpen()) return Loaded{{}, errno != ENOENT};
  struct stat info {};
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    return Loaded{{}, true};
  }
  Bytes bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Loaded{{}, true};
    done += static_cast<std::size_t>(n);
  }
  std::optional<Hive> hive = win32services::DecodeHive(bytes);
  if (!hive) return Loaded{{}, true};
  return Loaded{std::move(*hive), false};
}

bool WriteAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

LSTATUS ErrorFrom(int error) {
  return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : kErrorWriteFault;
}

// The one line a failed write leaves; the caller goes on without the value stored.
LSTATUS CannotSave(const std::string& folder, int error) {
  std::fprintf(stderr, "registry: cannot save in %s: %s\n", folder.c_str(), std::strerror(error));
  return ErrorFrom(error);
}

std::string TemporaryPrefix() { return std::string(kFileName) + "."; }

std::string TemporaryName(pid_t pid) { return TemporaryPrefix() + std::to_string(pid) + std::string(kTemporarySuffix); }

// The writer of "registry.<pid>.tmp", or none when the name is not one of ours.
std::optional<pid_t> TemporaryWriter(std::string_view name) {
  const std::string prefix = TemporaryPrefix();
  if (name.size() <= prefix.size() + kTemporarySuffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(kTemporarySuffix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
  if (digits.size() > 9 || digits.front() == '0') return std::nullopt;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Writers hold the folder's lock, as the caller does now: a temporary file whose process is gone was
// left by a crash.
void RemoveStaleTemporaries(int folder) {
  const int listing = dup(folder);
  if (listing < 0) return;
  DIR* directory = fdopendir(listing);
  if (directory == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(directory)) {
    const std::optional<pid_t> writer = TemporaryWriter(entry->d_name);
    if (writer && *writer != getpid() && kill(*writer, 0) != 0 && errno == ESRCH) {
      unlinkat(folder, entry->d_name, 0);
    }
  }
  closedir(directory);
}

// Keeps a damaged file under a name of its own, never over an earlier one. Sets errno on failure.
bool MoveAside(int folder, const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H-%M-%S", &local);
  const std::string base = std::string(kFileName) + ".damaged-" + date;
  for (int attempt = 1; attempt <= kMaxDamagedNames; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    if (renameat2(folder, kFileName, folder, name.c_str(), RENAME_NOREPLACE) == 0) {
      std::fprintf(stderr, "registry: %s/%s failed its checks; kept as %s\n", path.c_str(), kFileName, name.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Returns 0 or the errno of the step that failed.
int Store(int folder, const Hive& hive) {
  const std::string temporary = TemporaryName(getpid());
  const FileDescriptor file(
      openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.IsOpen()) return errno;
  if (fchmod(file.Get(), 0600) != 0 || !WriteAll(file.Get(), win32services::EncodeHive(hive)) ||
      fsync(file.Get()) != 0 || renameat(folder, temporary.c_str(), folder, kFileName) != 0) {
    const int error = errno == 0 ? EIO : errno;
    unlinkat(folder, temporary.c_str(), 0);
    return error;
  }
  fsync(folder);
  return 0;
}

std::optional<std::string> FolderPath() {
  const auto config = win32services::ConfigHome();
  if (!config) return std::nullopt;
  return *config + "/" + kFolderName;
}

// Opens the folder of the file, refusing one that is not ours. Sets errno on failure.
FileDescriptor OpenFolder(const std::string& path) {
  FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!folder.IsOpen()) return {};
  if (fstat(folder.Get(), &info) != 0) return {};
  if (info.st_uid != getuid()) {
    errno = EPERM;
    return {};
  }
  return folder;
}

// Makes the missing folders along the path, private to the user, as the XDG folders are. Folders that
// exist are left as they are.
void MakeMissingFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
}

// Windows compares key and value names without case. The names this program uses are ASCII,
// and folding ASCII alone keeps the comparison independent of the locale.
bool SameName(std::wstring_view a, std::wstring_view b) {
  const auto fold = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

template <typename Item, typename Name>
Item* FindNamed(std::vector<Item>& items, Name name_of, std::wstring_view name) {
  for (Item& item : items) {
    if (SameName(name_of(item), name)) return &item;
  }
  return nullptr;
}

Key* FindKey(Hive& hive, std::wstring_view path) {
  return FindNamed(
      hive, [](const Key& key) -> const std::wstring& { return key.path; }, path);
}

Value* FindValue(Key& key, std::wstring_view name) {
  return FindNamed(
      key.values, [](const Value& value) -> const std::wstring& { return value.name; }, name);
}

Value* FindValue(Hive& hive, std::wstring_view path, std::wstring_view name) {
  Key* key = FindKey(hive, path);
  return key == nullptr ? nullptr : FindValue(*key, name);
}

// The value, made if the key or the value is missing.
Value& ValueIn(Hive& hive, std::wstring_view path, std::wstring_view name) {
  Key* key = FindKey(hive, path);
  if (key == nullptr) key = &hive.emplace_back(Key{std::wstring(path), {}});
  Value* value = FindValue(*key, name);
  if (value == nullptr) value = &key->values.emplace_back(Value{std::wstring(name), REG_NONE, {}});
  return *value;
}

// Values kept in memory: what the desktop answers when the file holds nothing, set by the presenter from
// its thread while any thread may read the registry, and the machine's values.
struct MemoryValues {
  std::mutex mutex;
  Hive hive;
};

MemoryValues& Desktop() {
  static MemoryValues values;
  return values;
}

MemoryValues& Machine() {
  static MemoryValues values;
  return values;
}

std::optional<Value> CopyOf(Hive& hive, std::wstring_view path, std::wstring_view name) {
  const Value* found = FindValue(hive, path, name);
  return found == nullptr ? std::nullopt : std::optional<Value>(*found);
}

std::optional<Value> FileValue(std::wstring_view path, std::wstring_view name) {
  const std::optional<std::string> folder_path = FolderPath();
  if (!folder_path) return std::nullopt;
  const FileDescriptor folder = OpenFolder(*folder_path);
  if (!folder.IsOpen()) return std::nullopt;
  Hive hive = Load(folder.Get()).hive;
  return CopyOf(hive, path, name);
}

std::optional<Value> MemoryValue(MemoryValues& values, std::wstring_view path, std::wstring_view name) {
  const std::lock_guard lock(values.mutex);
  return CopyOf(values.hive, path, name);
}

void SetMemoryValue(MemoryValues& values, std::wstring_view sub_key, std::wstring_view name, DWORD type,
                    std::vector<std::uint8_t> bytes) {
  const std::lock_guard lock(values.mutex);
  if (bytes.empty()) {
    if (Key* key = FindKey(values.hive, sub_key)) {
      std::erase_if(key->values, [&](const Value& value) { return SameName(value.name, name); });
    }
    return;
  }
  Value& value = ValueIn(values.hive, sub_key, name);
  value.type = type;
  value.data = std::move(bytes);
}

DWORD RestrictionOf(DWORD type) {
  switch (type) {
    case REG_NONE:
      return 0x01;
    case REG_SZ:
      return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
      return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
      return RRF_RT_REG_BINARY;
    case REG_DWORD:
      return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
      return 0x20;
    case 11:
      return 0x40;  // REG_QWORD
    default:
      return 0;
  }
}

// RegGetValueW hands out strings terminated even when they were stored without a terminator.
Bytes Terminated(const Value& value) {
  Bytes data = value.data;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return data;
  data.resize((data.size() + sizeof(wchar_t) - 1) / sizeof(wchar_t) * sizeof(wchar_t));
  const bool ends_with_null =
      data.size() >= sizeof(wchar_t) &&
      std::all_of(data.end() - sizeof(wchar_t), data.end(), [](std::uint8_t byte) { return byte == 0; });
  if (!ends_with_null) data.resize(data.size() + sizeof(wchar_t), 0);
  return data;
}

std::wstring_view OrEmpty(LPCWSTR text) { return text == nullptr ? std::wstring_view() : std::wstring_view(text); }

}  // namespace

LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD data_size) {
  if (key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  const DWORD allowed = flags & kTypeRestrictions;
  if (allowed == 0 || (data != nullptr && data_size == nullptr)) return ERROR_INVALID_PARAMETER;
  std::optional<Value> found;
  if (key == HKEY_LOCAL_MACHINE) {
    found = MemoryValue(Machine(), OrEmpty(sub_key), OrEmpty(value_name));
  } else {
    found = FileValue(OrEmpty(sub_key), OrEmpty(value_name));
    if (!found) found = MemoryValue(Desktop(), OrEmpty(sub_key), OrEmpty(value_name));
  }
  if (!found) return ERROR_FILE_NOT_FOUND;
  if ((RestrictionOf(found->type) & allowed) == 0) return ERROR_UNSUPPORTED_TYPE;
  if (type != nullptr) *type = found->type;
  if (data_size == nullptr) return ERROR_SUCCESS;
  const Bytes bytes = Terminated(*found);
  const DWORD size = static_cast<DWORD>(bytes.size());
  const bool fits = data == nullptr || *data_size >= size;
  // An empty value has no bytes to copy, and its data pointer may be null.
  if (data != nullptr && fits && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  *data_size = size;
  return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD type, LPCVOID data, DWORD data_size) {
  if (key != HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  if ((data == nullptr && data_size != 0) || data_size > kMaxDataSize) return ERROR_INVALID_PARAMETER;
  const std::optional<std::string> path = FolderPath();
  if (!path) return CannotSave("the configuration folder", ENOENT);
  MakeMissingFolders(*path);
  const FileDescriptor folder = OpenFolder(*path);
  if (!folder.IsOpen()) return CannotSave(*path, errno);
  // The lock spans read, change and write, so that two processes do not lose each other's values.
  if (flock(folder.Get(), LOCK_EX) != 0) return CannotSave(*path, errno);
  Loaded loaded = Load(folder.Get());
  if (loaded.damaged && !MoveAside(folder.Get(), *path)) return CannotSave(*path, errno);
  Value& value = ValueIn(loaded.hive, OrEmpty(sub_key), OrEmpty(value_name));
  value.type = type;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  value.data = data_size == 0 ? Bytes() : Bytes(bytes, bytes + data_size);
  RemoveStaleTemporaries(folder.Get());
  if (const int error = Store(folder.Get(), loaded.hive); error != 0) return CannotSave(*path, error);
  return ERROR_SUCCESS;
}

namespace win32model {

void SetDesktopValue(std::wstring_view sub_key, std::wstring_view name, DWORD type, std::vector<std::uint8_t> bytes) {
  SetMemoryValue(Desktop(), sub_key, name, type, std::move(bytes));
}

void SetMachineValue(std::wstring_view sub_key, std::wstring_view name, DWORD type, std::vector<std::uint8_t> bytes) {
  SetMemoryValue(Machine(), sub_key, name, type, std::move(bytes));
}

}  // namespace win32model

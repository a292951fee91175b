// The registry of the current user, kept in one file:
//   $XDG_CONFIG_HOME/quenlore-tesse/registry   (else ~/.config/quenlore-tesse/registry)
//
// File format, version 1. Integers are little-endian u32.
//   magic    8 bytes   "QTREGSTR"
//   version  u32       1
//   keys     u32       number of keys; then per key:
//     path     string    sub-key path with backslashes, as first written
//     values   u32       number of values; then per value:
//       name     string
//       type     u32       REG_SZ, REG_BINARY, REG_DWORD, ...
//       data     u32 size, then that many bytes
//   crc      u32       CRC-32 (IEEE) of every byte before it
// A string is a u32 count of wide units, then each unit as a u32.
//
// The file is read at every call, as another process may have written it. Writes replace it whole
// and atomically (temporary file, fsync, rename, fsync of the folder) under a lock on the folder,
// so readers see the old or the new file, never a mix. A file that cannot be read or fails any check
// holds nothing; the next write replaces it. File 0600, folder 0700.
//
// What the file does not hold, the desktop may answer (win32model::SetDesktopValue): values such as
// the theme preference, kept in memory by the presenter that reads them from the desktop.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "byte_io.h"
#include "file_descriptor.h"
#include "user_folders.h"
#include "win32/api.h"
#include "win32/model.h"

namespace {

using win32services::ByteReader;
using win32services::Bytes;
using win32services::ByteWriter;
using win32services::FileDescriptor;

constexpr std::array<std::uint8_t, 8> kMagic = {'Q', 'T', 'R', 'E', 'G', 'S', 'T', 'R'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kMaxFileSize = 8u << 20;
constexpr std::size_t kMaxDataSize = 1u << 20;
constexpr std::uint32_t kMaxNameUnits = 16383;
constexpr DWORD kTypeRestrictions = 0x0000FFFF;
constexpr DWORD kErrorWriteFault = 29;
constexpr const char* kFolderName = "quenlore-tesse";
constexpr const char* kFileName = "registry";

struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  Bytes data;
};

struct Key {
  std::wstring path;
  std::vector<Value> values;
};

using Hive = std::vector<Key>;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

Bytes Encode(const Hive& hive) {
  ByteWriter out;
  out.Raw(kMagic);
  out.U32(kVersion);
  out.U32(static_cast<std::uint32_t>(hive.size()));
  for (const Key& key : hive) {
    out.String(key.path);
    out.U32(static_cast<std::uint32_t>(key.values.size()));
    for (const Value& value : key.values) {
      out.String(value.name);
      out.U32(value.type);
      out.Data(value.data);
    }
  }
  out.U32(Crc32(out.Written()));
  return out.Take();
}

std::optional<Value> DecodeValue(ByteReader& in) {
  auto name = in.String(kMaxNameUnits);
  const auto type = in.U32();
  auto data = in.Data(kMaxDataSize);
  if (!name || !type || !data) return std::nullopt;
  return Value{std::move(*name), *type, std::move(*data)};
}

std::optional<Key> DecodeKey(ByteReader& in) {
  auto path = in.String(kMaxNameUnits);
  const auto count = in.U32();
  if (!path || !count) return std::nullopt;
  Key key{std::move(*path), {}};
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto value = DecodeValue(in);
    if (!value) return std::nullopt;
    key.values.push_back(std::move(*value));
  }
  return key;
}

std::optional<Hive> Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const auto body = bytes.first(bytes.size() - 4);
  ByteReader crc(bytes.last(4));
  if (crc.U32() != Crc32(body)) return std::nullopt;
  ByteReader in(body);
  if (!in.Expect(kMagic) || in.U32() != kVersion) return std::nullopt;
  const auto count = in.U32();
  if (!count) return std::nullopt;
  Hive hive;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = DecodeKey(in);
    if (!key) return std::nullopt;
    hive.push_back(std::move(*key));
  }
  if (in.Left() != 0) return std::nullopt;
  return hive;
}

Hive Load(int folder) {
  const FileDescriptor file(openat(folder, kFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!file.IsOpen() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    return {};
  }
  Bytes bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  return Decode(bytes).value_or(Hive{});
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

LSTATUS ErrorFromErrno() {
  return errno == EACCES || errno == EPERM || errno == EROFS ? ERROR_ACCESS_DENIED : kErrorWriteFault;
}

LSTATUS Store(int folder, const Hive& hive) {
  const std::string temporary = std::string(kFileName) + "." + std::to_string(getpid()) + ".tmp";
  const FileDescriptor file(
      openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.IsOpen()) return ErrorFromErrno();
  if (fchmod(file.Get(), 0600) != 0 || !WriteAll(file.Get(), Encode(hive)) || fsync(file.Get()) != 0 ||
      renameat(folder, temporary.c_str(), folder, kFileName) != 0) {
    const LSTATUS error = ErrorFromErrno();
    unlinkat(folder, temporary.c_str(), 0);
    return error;
  }
  fsync(folder);
  return ERROR_SUCCESS;
}

// Opens (and with `create`, makes) the folder of the file, refusing one that is not ours.
FileDescriptor OpenFolder(bool create) {
  const auto config = win32services::ConfigHome();
  if (!config) return {};
  const std::string path = *config + "/" + kFolderName;
  if (create) {
    // The XDG folders are private to the user; missing parents are made that way too.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      mkdir(path.substr(0, slash).c_str(), 0700);
    }
    mkdir(path.c_str(), 0700);
  }
  FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!folder.IsOpen() || fstat(folder.Get(), &info) != 0 || info.st_uid != getuid()) return {};
  if (create && (info.st_mode & 0777) != 0700 && fchmod(folder.Get(), 0700) != 0) return {};
  return folder;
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

// What the desktop answers when the file holds nothing; the presenter sets it from its thread while
// any thread may read the registry.
struct DesktopValues {
  std::mutex mutex;
  Hive hive;
};

DesktopValues& Desktop() {
  static DesktopValues values;
  return values;
}

std::optional<Value> CopyOf(Hive& hive, std::wstring_view path, std::wstring_view name) {
  const Value* found = FindValue(hive, path, name);
  return found == nullptr ? std::nullopt : std::optional<Value>(*found);
}

std::optional<Value> FileValue(std::wstring_view path, std::wstring_view name) {
  const FileDescriptor folder = OpenFolder(/*create=*/false);
  if (!folder.IsOpen()) return std::nullopt;
  Hive hive = Load(folder.Get());
  return CopyOf(hive, path, name);
}

std::optional<Value> DesktopValue(std::wstring_view path, std::wstring_view name) {
  DesktopValues& desktop = Desktop();
  const std::lock_guard lock(desktop.mutex);
  return CopyOf(desktop.hive, path, name);
}

DWORD RestrictionOf(DWORD type) {
  switch (type) {
    case REG_NONE:
      return 0x01;
    case REG_SZ:
      return RRF_RT_REG_SZ;
    case 2:
      return 0x04;  // REG_EXPAND_SZ
    case REG_BINARY:
      return RRF_RT_REG_BINARY;
    case REG_DWORD:
      return RRF_RT_REG_DWORD;
    case 7:
      return 0x20;  // REG_MULTI_SZ
    case 11:
      return 0x40;  // REG_QWORD
    default:
      return 0;
  }
}

// RegGetValueW hands out strings terminated even when they were stored without a terminator.
Bytes Terminated(const Value& value) {
  Bytes data = value.data;
  if (value.type != REG_SZ) return data;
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
  if (key != HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  const DWORD allowed = flags & kTypeRestrictions;
  if (allowed == 0 || (data != nullptr && data_size == nullptr)) return ERROR_INVALID_PARAMETER;
  std::optional<Value> found = FileValue(OrEmpty(sub_key), OrEmpty(value_name));
  if (!found) found = DesktopValue(OrEmpty(sub_key), OrEmpty(value_name));
  if (!found) return ERROR_FILE_NOT_FOUND;
  if ((RestrictionOf(found->type) & allowed) == 0) return ERROR_UNSUPPORTED_TYPE;
  if (type != nullptr) *type = found->type;
  if (data_size == nullptr) return ERROR_SUCCESS;
  const Bytes bytes = Terminated(*found);
  const DWORD size = static_cast<DWORD>(bytes.size());
  const bool fits = data == nullptr || *data_size >= size;
  if (data != nullptr && fits) std::memcpy(data, bytes.data(), bytes.size());
  *data_size = size;
  return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value_name, DWORD type, LPCVOID data, DWORD data_size) {
  if (key != HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  if ((data == nullptr && data_size != 0) || data_size > kMaxDataSize) return ERROR_INVALID_PARAMETER;
  const FileDescriptor folder = OpenFolder(/*create=*/true);
  if (!folder.IsOpen()) return ERROR_ACCESS_DENIED;
  // The lock spans read, change and write, so that two processes do not lose each other's values.
  if (flock(folder.Get(), LOCK_EX) != 0) return ERROR_ACCESS_DENIED;
  Hive hive = Load(folder.Get());
  Value& value = ValueIn(hive, OrEmpty(sub_key), OrEmpty(value_name));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  value.type = type;
  value.data.assign(bytes, bytes + data_size);
  return Store(folder.Get(), hive);
}

namespace win32model {

void SetDesktopValue(std::wstring_view sub_key, std::wstring_view name, DWORD type, std::vector<std::uint8_t> bytes) {
  DesktopValues& desktop = Desktop();
  const std::lock_guard lock(desktop.mutex);
  if (bytes.empty()) {
    if (Key* key = FindKey(desktop.hive, sub_key)) {
      std::erase_if(key->values, [&](const Value& value) { return SameName(value.name, name); });
    }
    return;
  }
  Value& value = ValueIn(desktop.hive, sub_key, name);
  value.type = type;
  value.data = std::move(bytes);
}

}  // namespace win32model

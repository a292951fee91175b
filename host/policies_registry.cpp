// The policies on Windows: values under the machine's key, then the user's. Only administrators may
// write either key.
//
//   SignInOrigins           subkey; its REG_SZ values "1", "2", ... each one origin, up to the first
//                           number missing (the administrative templates' lists)
//   PasswordManagerEnabled  REG_DWORD, 0 or 1
//   DownloadDirectory       REG_SZ, or REG_EXPAND_SZ with %USERPROFILE% and the like expanded
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "policies.h"
#include "win32/win32.h"

namespace policy {
namespace {

struct RawValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

// The value as stored, whatever its type; nothing when there is none.
std::optional<RawValue> ReadValue(HKEY root, const std::wstring& key, std::wstring_view name) {
  const std::wstring value_name(name);
  RawValue value;
  DWORD size = 0;
  if (RegGetValueW(root, key.c_str(), value_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  if (RegGetValueW(root, key.c_str(), value_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.bytes.data(),
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  return value;
}

// The text of a string value, without the zeros it ends with.
std::wstring TextOf(const RawValue& value) {
  std::wstring text(value.bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), value.bytes.data(), text.size() * sizeof(wchar_t));
  if (const std::size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return text;
}

std::wstring Expanded(const std::wstring& text) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return text;
  std::wstring expanded(needed, L'\0');
  if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed) != needed) return text;
  expanded.resize(needed - 1);
  return expanded;
}

Place ReadKey(HKEY root, const std::wstring& place_name, Lines& lines) {
  Place place{place_name, {}, {}, {}};
  const std::wstring key = kKeyName;

  const std::wstring list_key = key + L"\\" + std::wstring(kSignInOrigins);
  std::vector<std::wstring> origins;
  bool listed = false;
  for (int number = 1;; ++number) {
    const std::optional<RawValue> entry = ReadValue(root, list_key, std::to_wstring(number));
    if (!entry) break;
    listed = true;
    if (entry->type == REG_SZ) {
      origins.push_back(TextOf(*entry));
    } else {
      Ignore(lines, place_name, kSignInOrigins, "la valeur " + std::to_string(number) + " n'est pas de type REG_SZ");
    }
  }
  if (listed) place.sign_in_origins.Set(std::move(origins));

  if (const std::optional<RawValue> enabled = ReadValue(root, key, kPasswordManagerEnabled)) {
    place.password_manager_enabled.named = true;
    DWORD number = 2;
    if (enabled->type == REG_DWORD && enabled->bytes.size() == sizeof(DWORD)) {
      std::memcpy(&number, enabled->bytes.data(), sizeof(number));
    }
    if (number <= 1) {
      place.password_manager_enabled.value = number == 1;
    } else {
      Ignore(lines, place_name, kPasswordManagerEnabled, "pas un REG_DWORD de valeur 0 ou 1");
    }
  }

  if (const std::optional<RawValue> folder = ReadValue(root, key, kDownloadDirectory)) {
    place.download_directory.named = true;
    if (folder->type == REG_SZ) {
      place.download_directory.value = TextOf(*folder);
    } else if (folder->type == REG_EXPAND_SZ) {
      place.download_directory.value = Expanded(TextOf(*folder));
    } else {
      Ignore(lines, place_name, kDownloadDirectory, "pas de type REG_SZ ni REG_EXPAND_SZ");
    }
  }
  return place;
}

}  // namespace

std::vector<Place> ReadKeys(Lines& lines) {
  std::vector<Place> places;
  places.push_back(ReadKey(HKEY_LOCAL_MACHINE, std::wstring(L"HKLM\\") + kKeyName, lines));
  places.push_back(ReadKey(HKEY_CURRENT_USER, std::wstring(L"HKCU\\") + kKeyName, lines));
  return places;
}

}  // namespace policy

Policies ReadPolicies() { return policy::InForce(policy::ReadKeys); }

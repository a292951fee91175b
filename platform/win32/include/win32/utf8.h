// UTF-8 and the wide text of the Win32 API, through the API's own conversion, so the same code runs on
// Windows and over the window model.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "win32/win32.h"

namespace win32 {

// Bytes that are not UTF-8 become U+FFFD, one for each maximal invalid subpart.
inline std::wstring Utf8ToWide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

// Strict: nullopt when the text holds a lone surrogate (a name that UTF-8 cannot carry); otherwise each
// becomes U+FFFD.
inline std::optional<std::string> WideToUtf8(std::wstring_view text, bool strict) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

inline std::string WideToUtf8(std::wstring_view text) { return WideToUtf8(text, false).value_or(std::string()); }

}  // namespace win32

// Text conversion between the wide text of the Win32 subset and UTF-8.
#include "text.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "win32/api.h"

namespace win32services {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One code point of wide text at `pos`. A high and low surrogate in two units pair up, as in
// text that came from UTF-16; a lone surrogate or a value beyond Unicode is nullopt.
std::optional<char32_t> NextWide(std::wstring_view text, std::size_t& pos) {
  const auto c = static_cast<char32_t>(text[pos++]);
  if (IsHighSurrogate(c) && pos < text.size() && IsLowSurrogate(static_cast<char32_t>(text[pos]))) {
    const auto low = static_cast<char32_t>(text[pos++]);
    return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
  }
  if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > kMaxCodePoint) return std::nullopt;
  return c;
}

// One UTF-8 sequence at `pos`. An invalid one consumes its maximal invalid subpart (at least one
// byte) and is nullopt, so that each subpart is replaced once.
std::optional<char32_t> NextUtf8(std::string_view bytes, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos++]);
  if (lead < 0x80) return lead;
  int trail = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the first trail byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return std::nullopt;
  }
  for (int i = 0; i < trail; ++i) {
    if (pos >= bytes.size()) return std::nullopt;
    const auto b = static_cast<unsigned char>(bytes[pos]);
    if (b < low || b > high) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
    ++pos;
    low = 0x80;
    high = 0xBF;
  }
  return value;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

enum class InvalidUtf8 { kFail, kReplace, kEscape };

std::optional<std::wstring> FromUtf8(std::string_view bytes, InvalidUtf8 policy) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (const auto c = NextUtf8(bytes, pos)) {
      out += static_cast<wchar_t>(*c);
      continue;
    }
    switch (policy) {
      case InvalidUtf8::kFail:
        return std::nullopt;
      case InvalidUtf8::kReplace:
        out += static_cast<wchar_t>(kReplacement);
        break;
      case InvalidUtf8::kEscape:
        for (std::size_t i = start; i < pos; ++i) {
          out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
        }
        break;
    }
  }
  return out;
}

// Windows' contract for output buffers: size 0 asks for the size; too small fails.
template <typename Char>
int CopyOut(const std::basic_string<Char>& text, Char* out, int out_size) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int needed = static_cast<int>(text.size());
  if (out_size == 0) return needed;
  if (needed > out_size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The text holds a terminator only when the caller's count did, as on Windows.
  std::memcpy(out, text.data(), text.size() * sizeof(Char));  // NOLINT(bugprone-not-null-terminated-result)
  return needed;
}

template <typename Char>
bool ValidBuffers(const void* in, int in_count, const Char* out, int out_size) {
  return in != nullptr && in_count != 0 && in_count >= -1 && out_size >= 0 && (out != nullptr || out_size == 0);
}

}  // namespace

std::optional<std::string> ToUtf8(std::wstring_view text, bool strict) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = NextWide(text, pos);
    if (!c && strict) return std::nullopt;
    AppendUtf8(out, c.value_or(kReplacement));
  }
  return out;
}

std::wstring FromUtf8Escaped(std::string_view bytes) { return *FromUtf8(bytes, InvalidUtf8::kEscape); }

}  // namespace win32services

using win32services::CopyOut;
using win32services::ValidBuffers;

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_count, LPSTR multi, int multi_size,
                        LPCCH default_char, LPBOOL used_default_char) {
  // UTF-8 has no default character; Windows refuses one.
  if (code_page != CP_UTF8 || !ValidBuffers(wide, wide_count, multi, multi_size) || default_char != nullptr ||
      used_default_char != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t length = wide_count == -1 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wide_count);
  const auto text = win32services::ToUtf8({wide, length}, (flags & WC_ERR_INVALID_CHARS) != 0);
  if (!text) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyOut(*text, multi, multi_size);
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH multi, int multi_count, LPWSTR wide, int wide_size) {
  if (code_page != CP_UTF8 || !ValidBuffers(multi, multi_count, wide, wide_size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t length = multi_count == -1 ? std::strlen(multi) + 1 : static_cast<std::size_t>(multi_count);
  const auto policy =
      (flags & MB_ERR_INVALID_CHARS) != 0 ? win32services::InvalidUtf8::kFail : win32services::InvalidUtf8::kReplace;
  const auto text = win32services::FromUtf8({multi, length}, policy);
  if (!text) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyOut(*text, wide, wide_size);
}

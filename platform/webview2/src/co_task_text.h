// Text handed out through COM: a copy the receiver frees with CoTaskMemFree.
#pragma once

#include <cwchar>
#include <string_view>

#include "win32/win32.h"

namespace webview2 {

inline HRESULT CopyOut(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::wmemcpy(*out, text.data(), text.size());
  (*out)[text.size()] = L'\0';
  return S_OK;
}

}  // namespace webview2

// Texts the web view hands out: memory of CoTaskMemAlloc, which the receiver frees.
#pragma once

#include <string>

#include "webview2/webview2.h"

namespace webview2 {

// The text `getter` hands out, freed here; empty when the call fails or gives none.
template <typename Getter>
std::wstring ReadText(Getter getter) {
  LPWSTR text = nullptr;
  std::wstring result;
  if (SUCCEEDED(getter(&text)) && text != nullptr) result = text;
  CoTaskMemFree(text);
  return result;
}

}  // namespace webview2

// The stand-in's own library, whose folder holds its pages and whose instance owns its window classes.
#pragma once

#include "win32/win32.h"

namespace webview2::standin {

inline HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

}  // namespace webview2::standin

// The SDK's loader library ships beside the executable; this forwards to it. It is loaded by its full
// path only, so a library of the same name elsewhere on the search path never stands in for it.
#include <bit>
#include <string>
#include <variant>

#include "webview2/webview2.h"
#include "win32/module.h"

namespace webview2 {
namespace {

constexpr wchar_t kLoaderFileName[] = L"WebView2Loader.dll";
constexpr char kCreateSymbol[] = "CreateCoreWebView2EnvironmentWithOptions";

using CreateFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

HRESULT LastError(DWORD fallback) {
  const DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : fallback);
}

std::variant<CreateFunction, HRESULT> FindLoader() {
  // Never freed: the environments it makes may live until the process ends. A failed load is tried
  // again on the next creation.
  static HMODULE loader = nullptr;
  if (loader == nullptr) {
    const std::wstring folder = win32::ExecutableFolder();
    if (folder.empty()) return LastError(ERROR_FILE_NOT_FOUND);
    // What the library itself needs comes from its own folder or the system's.
    loader = LoadLibraryExW((folder + L'\\' + kLoaderFileName).c_str(), nullptr,
                            LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (loader == nullptr) return LastError(ERROR_MOD_NOT_FOUND);
  }
  const FARPROC create = GetProcAddress(loader, kCreateSymbol);
  if (create == nullptr) return LastError(ERROR_PROC_NOT_FOUND);
  return std::bit_cast<CreateFunction>(create);
}

}  // namespace
}  // namespace webview2

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const auto loader = webview2::FindLoader();
  if (const HRESULT* missing = std::get_if<HRESULT>(&loader)) return *missing;
  return std::get<webview2::CreateFunction>(loader)(browser_folder, user_data_folder, options, handler);
}

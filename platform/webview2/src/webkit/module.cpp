// The module the loader finds beside the executable: the WebKitGTK runtime's one export.
#include <type_traits>

#include "environment.h"
#include "webview2/runtime_module.h"

extern "C" __attribute__((visibility("default"))) HRESULT QuenloreWebViewCreateEnvironment(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2Environment** environment) {
  return webkit_runtime::CreateEnvironment(browser_folder, user_data_folder, options, environment);
}

static_assert(std::is_same_v<decltype(&QuenloreWebViewCreateEnvironment), webview2::RuntimeFactory>);

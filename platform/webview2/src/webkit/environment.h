// The WebKitGTK runtime's environment: one web context over the host's user data folder.
#pragma once

#include "webview2/webview2.h"

namespace webkit_runtime {

// What the module's factory does; see webview2/runtime_module.h.
HRESULT CreateEnvironment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2Environment** environment);

}  // namespace webkit_runtime

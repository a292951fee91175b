// What a web view runtime module offers the loader.
#pragma once

#include "webview2/webview2.h"

namespace webview2 {

// Looked for beside the executable unless the variable names another file.
inline constexpr char kRuntimeFileName[] = "webview-runtime.so";
inline constexpr char kRuntimeVariable[] = "QUENLORE_WEBVIEW_RUNTIME";

// The module's one export, a function of type RuntimeFactory. It answers at once, on the main
// thread; the loader hands its answer to the host through the message loop.
inline constexpr char kRuntimeFactorySymbol[] = "QuenloreWebViewCreateEnvironment";
using RuntimeFactory = HRESULT (*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                   ICoreWebView2EnvironmentOptions* options, ICoreWebView2Environment** environment);

}  // namespace webview2

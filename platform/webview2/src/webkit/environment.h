// The WebKitGTK runtime's environment: one web context over the host's user data folder.
#pragma once

#include "webview2/webview2.h"

namespace webkit_runtime {

class Sandbox;

// What the module's factory does; see webview2/runtime_module.h.
HRESULT CreateEnvironment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2Environment** environment);

// The same, with the web processes in `sandbox` or not as it decides; it must outlive the environment's
// first view.
HRESULT CreateEnvironment(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options, Sandbox& sandbox,
                          ICoreWebView2Environment** environment);

}  // namespace webkit_runtime

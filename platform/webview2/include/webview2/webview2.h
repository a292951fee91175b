// The one header through which the host reaches the web view: the SDK's own on Windows, this layer's
// interfaces elsewhere. Either way `webview2::IidOf<Interface>()` names an interface's identifier.
#pragma once

#include "win32/win32.h"

#ifdef _WIN32
#include "webview2/sdk.h"
#else
#include "webview2/interfaces.h"
#endif
#include "webview2/frames.h"

// Environment options with their defaults (no language: the system's).
HRESULT CreateCoreWebView2EnvironmentOptions(ICoreWebView2EnvironmentOptions** options);

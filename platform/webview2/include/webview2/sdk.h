// The WebView2 SDK's header, restored from its NuGet package at build time, and the identifiers of the
// interfaces the host asks for by type. mingw-w64 has no __uuidof for the SDK's interfaces, so each one
// used through ComPtr::As or ComObject (the host's handlers, the stand-in runtime's objects) is listed
// here against the SDK's own IID_ constant.
#pragma once

#include <WebView2.h>

namespace webview2 {

template <typename Interface>
const IID& IidOf();

#define QT_WEBVIEW2_SDK_IID(Interface)   \
  template <>                            \
  inline const IID& IidOf<Interface>() { \
    return IID_##Interface;              \
  }

QT_WEBVIEW2_SDK_IID(ICoreWebView2)
QT_WEBVIEW2_SDK_IID(ICoreWebView2_13)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Controller)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Controller2)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Environment)
QT_WEBVIEW2_SDK_IID(ICoreWebView2EnvironmentOptions)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Settings)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Settings2)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Settings3)
QT_WEBVIEW2_SDK_IID(ICoreWebView2Settings4)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NavigationStartingEventArgs)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NavigationCompletedEventArgs)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NavigationCompletedEventArgs2)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NewWindowRequestedEventArgs)
QT_WEBVIEW2_SDK_IID(ICoreWebView2AcceleratorKeyPressedEventArgs)
QT_WEBVIEW2_SDK_IID(ICoreWebView2ProcessFailedEventArgs)
QT_WEBVIEW2_SDK_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2ExecuteScriptCompletedHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NavigationStartingEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NavigationCompletedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2NewWindowRequestedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2DocumentTitleChangedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2HistoryChangedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2ContainsFullScreenElementChangedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2ProcessFailedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2AcceleratorKeyPressedEventHandler)
QT_WEBVIEW2_SDK_IID(ICoreWebView2ZoomFactorChangedEventHandler)

#undef QT_WEBVIEW2_SDK_IID

}  // namespace webview2

// What a failed load of WebKitGTK means in the web error statuses the host knows.
#pragma once

#include <gio/gio.h>

#include "webview2/webview2.h"

namespace webkit_runtime {

// The status of a load that failed with `error` (WebKit's, GIO's, the resolver's or libsoup's domain).
COREWEBVIEW2_WEB_ERROR_STATUS WebErrorStatusOf(const GError* error);
// The status of a load refused for the server's certificate.
COREWEBVIEW2_WEB_ERROR_STATUS TlsErrorStatusOf(GTlsCertificateFlags errors);

}  // namespace webkit_runtime

#include "error_status.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace webkit_runtime {
namespace {

// Measured with WebKitGTK 2.50 over libsoup 3: a refused port gives G_IO_ERROR_CONNECTION_REFUSED, a
// peer's reset G_IO_ERROR_CONNECTION_CLOSED, a connection closed before the response ended
// G_IO_ERROR_PARTIAL_INPUT, an unknown name G_RESOLVER_ERROR_NOT_FOUND, garbage from the server
// SOUP_SESSION_ERROR_PARSING. A redirect loop comes with no domain at all and stays unknown: its
// message is translated, so it cannot be matched.
COREWEBVIEW2_WEB_ERROR_STATUS IoErrorStatusOf(gint code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE;
    case G_IO_ERROR_TIMED_OUT:
      return COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE; ECONNRESET lands here
      return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET;
    case G_IO_ERROR_PARTIAL_INPUT:
    case G_IO_ERROR_CLOSED:
      return COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    case G_IO_ERROR_CANCELLED:
      return COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    default:
      return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  }
}

COREWEBVIEW2_WEB_ERROR_STATUS SoupErrorStatusOf(gint code) {
  switch (code) {
    case SOUP_SESSION_ERROR_PARSING:
    case SOUP_SESSION_ERROR_ENCODING:
      return COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
    case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
    case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
      return COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED;
    default:
      return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  }
}

}  // namespace

COREWEBVIEW2_WEB_ERROR_STATUS WebErrorStatusOf(const GError* error) {
  if (error == nullptr) return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (error->domain == G_RESOLVER_ERROR) return COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
  if (error->domain == G_IO_ERROR) return IoErrorStatusOf(error->code);
  if (error->domain == SOUP_SESSION_ERROR) return SoupErrorStatusOf(error->code);
  if (error->domain == G_TLS_ERROR && error->code == G_TLS_ERROR_BAD_CERTIFICATE) {
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  }
  // A navigation stopped by its own NavigationStarting ends as a policy interruption: cancelled too.
  const bool cancelled = (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         (error->domain == WEBKIT_POLICY_ERROR &&
                          error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  return cancelled ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED : COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
}

COREWEBVIEW2_WEB_ERROR_STATUS TlsErrorStatusOf(GTlsCertificateFlags errors) {
  // Several flags at once: the gravest first, as a revoked certificate stays so once renewed.
  if (errors & G_TLS_CERTIFICATE_REVOKED) return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED;
  if (errors & G_TLS_CERTIFICATE_EXPIRED) return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED;
  if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) {
    return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT;
  }
  return COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
}

}  // namespace webkit_runtime

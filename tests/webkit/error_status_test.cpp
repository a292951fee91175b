/*
 * Checks how WebKit load failures become WebView2 error statuses, first on made-up errors and then
 * on real ones. The table tests hand WebErrorStatusOf and TlsErrorStatusOf prepared codes and
 * flags without loading anything. The RealLoadErrorTest cases load addresses that have to fail in
 * a live view, so that WebKit itself picks the domain and code: ClosedPort gives a port that
 * refuses, RawServer a peer that resets, cuts short or garbles its answer. StatusOfLoad joins the
 * two halves by passing the error the view kept to WebErrorStatusOf.
 */
#include "error_status.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "live_view.h"

namespace webkit_runtime {
namespace {

struct ErrorCase {
  GQuark domain;
  gint code;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
};

TEST(WebErrorStatusTest, MapsEachDomainAndCode) {
  const ErrorCase cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {G_IO_ERROR, G_IO_ERROR_CLOSED, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING,
       COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_MESSAGE_ALREADY_IN_QUEUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      // A redirect loop comes from WebKit with no domain.
      {0, 0, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
  };
  for (const ErrorCase& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "message text is never read");
    EXPECT_EQ(WebErrorStatusOf(error), c.status) << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
  // A null error is accepted as input and gives UNKNOWN, so a caller needs no check of its own.
  EXPECT_EQ(WebErrorStatusOf(nullptr), COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

// A certificate can carry several flags but only one status is reported, so the combined rows fix
// an order: revoked wins over expired, and expired wins over a wrong host name or an unknown
// issuer. BAD_IDENTITY | EXPIRED, for instance, has to give EXPIRED.
TEST(TlsErrorStatusTest, NamesTheGravestFlag) {
  const struct {
    // An int, because OR-ing two flags yields an int in C++, which does not convert back to the
    // enum without the cast in the loop.
    int flags;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
  } cases[] = {
      {G_TLS_CERTIFICATE_EXPIRED, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT},
      {G_TLS_CERTIFICATE_REVOKED, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
      {G_TLS_CERTIFICATE_UNKNOWN_CA, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      {G_TLS_CERTIFICATE_INSECURE | G_TLS_CERTIFICATE_GENERIC_ERROR,
       COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
      // A self-signed certificate that expired is first of all expired; one that was revoked, revoked.
      {G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
      {G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_REVOKED, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
      {G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_EXPIRED, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TlsErrorStatusOf(static_cast<GTlsCertificateFlags>(c.flags)), c.status) << c.flags;
  }
}

// A listening socket on 127.0.0.1 that answers every connection with `reply` (after reading the
// request) and then closes it, with a reset when `reset` is set.
class RawServer {
 public:
  RawServer(std::string reply, bool reset) : reply_(std::move(reply)), reset_(reset) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, so servers never compete for a fixed one;
    // getsockname reads the choice back.
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
    listen(listener_, 8);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket already listens and the fields Serve reads without a lock are
    // set. A client may connect as soon as the constructor returns: it waits in the backlog until
    // Serve accepts it.
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    shutdown(listener_, SHUT_RDWR);  // wakes accept()
    // Joining before the close keeps the descriptor number from being reused while Serve could
    // still pass it to accept4.
    thread_.join();
    close(listener_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

 private:
  // Takes one connection at a time, and treats a repeated attempt just like the first. The loop
  // ends when accept4 fails, which the destructor's shutdown brings about.
  void Serve() {
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      char request[4096];
      // The request is read but not parsed. Closing a socket with unread data can send a reset,
      // which would blur the difference between the rows with and without `reset`.
      if (read(connection, request, sizeof request) > 0 && !reply_.empty()) {
        (void)!write(connection, reply_.data(), reply_.size());
      }
      if (reset_) {
        // Lingering with a timeout of zero seconds makes close drop the connection with a reset
        // instead of the usual orderly end.
        const linger abort_on_close{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      }
      close(connection);
    }
  }

  std::string reply_;
  bool reset_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A port nothing listens on: bound once to get a free number, then released.
int ClosedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = RawServer::Loopback(0);
  socklen_t size = sizeof address;
  EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  // The socket never listened, so a connection to this port is refused once it is released. The
  // number is not reserved after this, so use it at once.
  close(probe);
  return ntohs(address.sin_port);
}

class RealLoadErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no view is created without GTK.
    if (!webkit_test::GtkReady()) GTEST_SKIP() << "no X server for GTK";
  }

  // The status the failed load of `uri` maps to, with the GError WebKit gave for the message.
  COREWEBVIEW2_WEB_ERROR_STATUS StatusOfLoad(const std::string& uri) {
    webkit_test::LiveView live;
    // EXPECT rather than ASSERT, which can only be used in a function returning void.
    EXPECT_TRUE(live.Load(uri)) << uri << " never ended";
    // Borrowed from `live`, which frees it when it goes out of scope, so it must be mapped before
    // the return.
    const GError* error = live.error();
    if (error == nullptr) {
      // Recorded as a failure of its own, since the UNKNOWN returned below would not say that the
      // load succeeded.
      ADD_FAILURE() << uri << " did not fail";
      return COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    }
    SCOPED_TRACE(std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code) + ": " +
                 error->message);
    return WebErrorStatusOf(error);
  }
};

TEST_F(RealLoadErrorTest, ConnectionFailures) {
  EXPECT_EQ(StatusOfLoad("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"),
            COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  // The .invalid top-level domain is reserved and never registered, so the lookup has to fail.
  EXPECT_EQ(StatusOfLoad("http://quenlore-tesse.invalid/"), COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
}

// The first row resets before any answer. The second promises 1000 bytes, sends the 5 of "court"
// and closes in good order, so the body is cut short. The third closes in good order too, but its
// text has no HTTP status line.
TEST_F(RealLoadErrorTest, ServerMisbehaviour) {
  const struct {
    const char* reply;
    bool reset;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
  } cases[] = {
      {"", true, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\ncourt", false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
      {"n'importe quoi\r\n\r\n", false, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
  };
  for (const auto& c : cases) {
    RawServer server(c.reply, c.reset);
    EXPECT_EQ(StatusOfLoad(server.Address()), c.status) << "reply \"" << c.reply << "\" reset " << c.reset;
  }
}

}  // namespace
}  // namespace webkit_runtime

// A web server on a loopback address (127.0.0.1 unless told) for tests of the real web view: pages are set by the test,
// and every request is counted, so a test can tell that a cancelled navigation never reached the server.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace webkit_test {

class PageServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit PageServer(const std::string& host = "127.0.0.1");
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Call before the page is requested.
  void Page(const std::string& path, Handler handler);
  void Html(const std::string& path, const std::string& html);
  // "http://HOST:PORT" + path
  std::string Address(const std::string& path) const;
  int Requests(const std::string& path) const;

 private:
  void Serve(const httplib::Request& request, httplib::Response& response);

  httplib::Server server_;
  std::string host_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> pages_;
  std::map<std::string, int> requests_;
  std::thread thread_;
};

}  // namespace webkit_test

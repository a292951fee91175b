/*
 * Serves the tests' pages from a thread of its own. GET and POST requests go to Serve, which
 * counts them by path and runs the handler set through Page or Html, or answers 404. The test and
 * server threads share both maps under mutex_.
 */
#include "page_server.h"

namespace webkit_test {

PageServer::PageServer(const std::string& host) : host_(host) {
  const auto serve = [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); };
  server_.Get(".*", serve);
  server_.Post(".*", serve);
  port_ = server_.bind_to_any_port(host_);
  // Bound and listening already: requests wait in the queue until the thread accepts them.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

PageServer::~PageServer() {
  // Makes listen_after_bind return; the join would otherwise wait forever.
  server_.stop();
  thread_.join();
}

void PageServer::Page(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(handler);
}

void PageServer::Html(const std::string& path, const std::string& html) {
  Page(path, [html](const httplib::Request&, httplib::Response& response) {
    response.set_content(html, "text/html; charset=utf-8");
  });
}

std::string PageServer::Address(const std::string& path) const {
  return "http://" + host_ + ":" + std::to_string(port_) + path;
}

int PageServer::Requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = requests_.find(path);
  return found == requests_.end() ? 0 : found->second;
}

void PageServer::Serve(const httplib::Request& request, httplib::Response& response) {
  // Copied under the lock but run after it is released, so a handler may itself call Page or
  // Requests without deadlocking on the non-recursive mutex.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    ++requests_[request.path];
    if (const auto found = pages_.find(request.path); found != pages_.end()) handler = found->second;
  }
  if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
    response.set_content("<title>Introuvable</title>", "text/html; charset=utf-8");
  }
}

}  // namespace webkit_test

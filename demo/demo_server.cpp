// The demo service: demo_server --port N serves the demo pages on 127.0.0.1 only, until stopped.
// /lent answers after a few seconds, /erreur with a server error; /fichiers/<nom> is a file to download;
// unknown paths give 404. The sign-in
// form of /connexion posts back to /connexion, which sends the browser on to /projets.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "pages.h"

namespace {

constexpr auto kSlowDelay = std::chrono::seconds(4);
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kFiles = "/fichiers/";

std::optional<int> PortOf(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--port") return std::nullopt;
  char* end = nullptr;
  const long port = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535) return std::nullopt;
  return static_cast<int>(port);
}

void Serve(const httplib::Request& request, httplib::Response& response) {
  if (request.path == "/erreur") {
    response.status = 500;
    response.set_content(demo::Render({"Erreur", "#c62828", "<h1>Erreur du serveur</h1><p>Réessayez plus tard.</p>"}),
                         std::string(kHtml));
    return;
  }
  if (request.path.starts_with(kFiles) && request.path.size() > kFiles.size()) {
    response.set_header("Content-Disposition", "attachment; filename=\"" + request.path.substr(kFiles.size()) + "\"");
    response.set_content("%PDF-1.4\n% Devis de démonstration\n", "application/pdf");
    return;
  }
  const std::optional<demo::Page> page = demo::PageAt(request.path);
  if (!page) {
    response.status = 404;
    response.set_content(demo::Render({"Introuvable", "#616161", "<h1>Page introuvable</h1>"}), std::string(kHtml));
    return;
  }
  if (request.path == "/lent") std::this_thread::sleep_for(kSlowDelay);
  response.set_content(demo::Render(*page), std::string(kHtml));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<int> port = PortOf(argc, argv);
  if (!port) {
    std::fputs("usage: demo_server --port N\n", stderr);
    return 2;
  }
  httplib::Server server;
  server.Get(".*", Serve);
  server.Post("/connexion",
              [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/projets", 303); });
  if (!server.bind_to_port("127.0.0.1", *port)) {
    std::fprintf(stderr, "demo_server: cannot listen on 127.0.0.1:%d\n", *port);
    return 1;
  }
  std::printf("demo_server: http://127.0.0.1:%d/\n", *port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}

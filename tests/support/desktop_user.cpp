/*
 * Points the home and XDG variables at folders of the test, and probes loopback TCP ports with
 * short-lived sockets. The variables belong to the whole process, so programs inherit them only
 * when started after the change. Neither port function keeps its socket, so both answers hold for
 * the moment of the call.
 */
#include "support/desktop_user.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace test_support {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

void UsePrivateHome(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  for (const char* folder : {"config", "data", "cache", "runtime"}) {
    fs::create_directory(home / folder);
    // Replaces whatever mode the umask left with 0700, which the XDG rules demand of the runtime
    // folder.
    fs::permissions(home / folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
}

int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t size = sizeof(address);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0) std::abort();
  // Binding to port 0 lets the kernel pick one; this reads its choice back into the address.
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

bool LoopbackAccepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  const bool connected = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(s);
  return connected;
}

}  // namespace test_support

#include "end_to_end.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e_test {

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  bind(s, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(s);
  return connected;
}

std::vector<pid_t> DescendantsNamed(pid_t pid, const std::string& name) {
  std::vector<pid_t> found = test_support::DescendantsOf(pid);
  std::erase_if(found, [&](pid_t process) {
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string command;
    std::getline(comm, command);
    return command.rfind(name, 0) != 0;
  });
  return found;
}

}  // namespace e2e_test

#include "end_to_end.h"

namespace e2e_test {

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

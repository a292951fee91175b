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

std::unique_ptr<ChildProcess> DemoService(int port) {
  auto service =
      std::make_unique<ChildProcess>(std::vector<std::string>{QT_DEMO_SERVER, "--port", std::to_string(port)});
  EXPECT_TRUE(service->started());
  EXPECT_TRUE(test_support::WaitFor([&] { return test_support::LoopbackAccepts(port); }, kLimit))
      << "the demo service never listened";
  return service;
}

}  // namespace e2e_test

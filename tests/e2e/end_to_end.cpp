/*
 * Filters a process tree by command name, starts the demo service and waits for its port, and
 * keeps a policy file on disk for the life of one object.
 */
#include "end_to_end.h"

namespace e2e_test {

std::vector<pid_t> DescendantsNamed(pid_t pid, const std::string& name) {
  std::vector<pid_t> found = test_support::DescendantsOf(pid);
  // A process that has already exited gives an empty command, which no non-empty name matches.
  // Linux cuts comm to 15 characters, so a longer name finds nothing.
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

namespace {

const fs::path kPolicyFile = fs::path(QT_POLICY_FOLDER) / "policies.json";
// Writable by its owner alone, as the program wants the administrator's files.
constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

}  // namespace

PolicyFile::PolicyFile(const std::string& json) {
  fs::create_directories(kPolicyFile.parent_path());
  // 0644 plus the three execute bits makes 0755, set outright because the umask shapes what
  // create_directories leaves.
  fs::permissions(kPolicyFile.parent_path(),
                  kReadable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  std::ofstream(kPolicyFile) << json;
  fs::permissions(kPolicyFile, kReadable);
}

PolicyFile::~PolicyFile() {
  // With an error code, a failed removal cannot throw out of the destructor.
  std::error_code ignored;
  fs::remove(kPolicyFile, ignored);
}

}  // namespace e2e_test

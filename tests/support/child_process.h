// A program started by a test in its own process, with the test's environment. One left running by a
// failed test is killed and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0 && pidfd_ >= 0; }
  pid_t pid() const { return pid_; }
  // Readable once the process has ended.
  int pidfd() const { return pidfd_; }

  // The exit code, or nothing while it runs past `limit` or when a signal ended it.
  std::optional<int> Exit(std::chrono::milliseconds limit);
  // Ends it with `signal` and reaps it.
  void Stop(int signal);

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// Asks `done` again every few milliseconds until it holds (true) or `limit` has passed (false).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

// The processes below `pid` at any depth (a web engine's helpers, say), parents before their children.
std::vector<pid_t> DescendantsOf(pid_t pid);

}  // namespace test_support

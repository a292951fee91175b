/*
 * Forks and executes a program, then follows it through two handles: the pid, for signals and
 * reaping, and a pidfd, which poll can wait on with a time limit. Reaping in Exit or Stop sets the
 * pid to -1, so later calls, the destructor's included, return early instead of signalling a
 * number the kernel may have reused. Two free functions recheck a condition until a deadline and
 * walk /proc for descendants.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace test_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A test process killed by its time limit takes its programs with it; left running, they would
    // keep the runner's output open.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, when no death signal would follow any more;
    // a changed parent pid shows it.
    if (getppid() != parent) _exit(127);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  Stop(SIGKILL);
  if (pidfd_ >= 0) close(pidfd_);
}

std::optional<int> ChildProcess::Exit(std::chrono::milliseconds limit) {
  pollfd ended{pidfd_, POLLIN, 0};
  // A timeout makes poll return 0 and leaves the child unreaped, so a later Exit or Stop can still
  // collect it.
  if (pid_ <= 0 || poll(&ended, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

void ChildProcess::Stop(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kRecheck{20};
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before the clock is read, so even a zero limit tests the condition once.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kRecheck);
  }
}

std::vector<pid_t> DescendantsOf(pid_t pid) {
  std::vector<pid_t> found;
  std::vector<pid_t> parents{pid};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t child = 0; children >> child;) {
      found.push_back(child);
      parents.push_back(child);
    }
  }
  return found;
}

}  // namespace test_support

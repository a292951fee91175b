#include "support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace test_support {
namespace {

constexpr int kReadyTimeoutMs = 10000;

bool XvfbInstalled() { return std::filesystem::exists("/usr/bin/Xvfb"); }

// Reads the display number Xvfb writes once it accepts clients; empty when it ends or stays silent.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  pollfd wait{fd, POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, kReadyTimeoutMs) == 1 && read(fd, &c, 1) == 1) {
    if (c == '\n') return number;
    number += c;
  }
  return {};
}

class Xvfb {
 public:
  Xvfb() {
    if (!XvfbInstalled()) return;
    Start();
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  // -displayfd lets the server pick a free display itself. The ready signal (SIGUSR1) is not used:
  // the server would send it again at a reset, which would end this process.
  void Start() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Ends with the tests even when they are killed.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      close(ready[0]);
      // It reports every display it finds taken on the way; that is not the tests' output.
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(ready[1]);
      // -noreset: a server that resets when its last client leaves refuses the next one for a moment.
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
      close(ready[0]);
      return;
    }
    const std::string number = ReadDisplayNumber(ready[0]);
    close(ready[0]);
    if (!number.empty()) {
      pid_ = pid;
      display_ = ":" + number;
      return;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace

const std::string& XvfbDisplay() {
  static Xvfb server;
  return server.display();
}

}  // namespace test_support

#include "xvfb_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace presenter_test {
namespace {

constexpr int kFirstDisplay = 70;
constexpr int kLastDisplay = 130;

bool XvfbInstalled() { return std::filesystem::exists("/usr/bin/Xvfb"); }

class Xvfb {
 public:
  Xvfb() {
    if (!XvfbInstalled()) return;
    for (int n = kFirstDisplay; n <= kLastDisplay && display_.empty(); ++n) {
      if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      Start(n);
    }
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
  // Xvfb tells that it is ready to accept clients by SIGUSR1 to its parent when it inherits SIGUSR1
  // as ignored.
  void Start(int n) {
    const std::string name = ":" + std::to_string(n);
    sigset_t ready;
    sigemptyset(&ready);
    sigaddset(&ready, SIGUSR1);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ready, &previous);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGUSR1, SIG_IGN);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid < 0) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return;
    }
    // Either the server is ready, or it ended (the display was taken after all).
    const timespec limit{10, 0};
    const bool started = sigtimedwait(&ready, nullptr, &limit) == SIGUSR1;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (started && waitpid(pid, nullptr, WNOHANG) == 0) {
      pid_ = pid;
      display_ = name;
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

}  // namespace presenter_test

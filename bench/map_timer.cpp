// Starts a program and prints the milliseconds from its spawn until its top-level window (the one whose
// _NET_WM_PID is the child's) is viewable, then asks it to close and makes sure it has ended.
// Usage: map_timer PROGRAM [ARGUMENT...]   (on $DISPLAY; the environment is passed on)
// Exit status: 0 with the figure on stdout, 1 when the window never maps or the program cannot start.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_client.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kLimit{30000};
  if (argc < 2) {
    std::fputs("usage: map_timer PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  test_support::XClient x;
  if (!x.connected()) {
    std::fputs("map_timer: no X server\n", stderr);
    return 1;
  }
  const Clock::time_point start = Clock::now();
  test_support::ChildProcess program(std::vector<std::string>(argv + 1, argv + argc));
  const std::optional<test_support::XWindow> window =
      program.started() ? x.WaitForWindowOf(program, kLimit) : std::nullopt;
  const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!window) {
    std::fprintf(stderr, "map_timer: %s never showed a window\n", argv[1]);
    return 1;
  }
  std::printf("%.1f\n", elapsed);
  x.RequestClose(*window);
  if (!program.Exit(kLimit)) program.Stop(SIGKILL);
  return 0;
}

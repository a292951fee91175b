// One start of a program measured from outside, with every process it starts (a web engine's helpers):
// the time from spawn to its window shown, to its page shown, then, the page shown and idle, the memory
// and the CPU of the whole tree and of the program's own process.
//
//   tree_measure [--title TITLE] [--idle SECONDS] -- PROGRAM [ARGUMENT...]
// The page counts as shown once the window carries TITLE and shows the page's white at three quarters of
// its width (the benchmark page keeps its text narrower than that); without --title, when the window shows.
// Prints one line of name=value figures; bench/side_by_side.sh runs it under a private X server.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/x_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLimit{60000};
constexpr std::uint32_t kPageWhite = 0xFFFFFF;
// The page's first paints, the caption colour and the web engine's start-up work are not idleness.
constexpr std::chrono::seconds kSettle{3};

// utime + stime of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  // Fields from the state on: utime and stime are the 12th and 13th.
  for (int i = 0; i < 11 && fields >> field; ++i) {
  }
  fields >> utime >> stime;
  return utime + stime;
}

// A "Name: value kB" line of a /proc file, in kB.
long long KilobytesOf(pid_t pid, const char* file_name, const std::string& key) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + file_name);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return 0;
}

long long Pss(pid_t pid) { return KilobytesOf(pid, "smaps_rollup", "Pss"); }
long long Rss(pid_t pid) { return KilobytesOf(pid, "status", "VmRSS"); }

long long Sum(const std::vector<pid_t>& tree, long long (*figure)(pid_t)) {
  long long total = 0;
  for (pid_t pid : tree) total += figure(pid);
  return total;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> title;
  int idle_seconds = 10;
  int first = 1;
  for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
    if (std::strcmp(argv[first], "--title") == 0 && first + 1 < argc) {
      title = argv[++first];
    } else if (std::strcmp(argv[first], "--idle") == 0 && first + 1 < argc) {
      idle_seconds = std::stoi(argv[++first]);
    } else {
      break;
    }
  }
  if (first + 1 >= argc || std::strcmp(argv[first], "--") != 0) {
    std::fputs("usage: tree_measure [--title TITLE] [--idle SECONDS] -- PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  test_support::XClient x;
  if (!x.connected()) {
    std::fputs("tree_measure: no X server\n", stderr);
    return 1;
  }
  const Clock::time_point start = Clock::now();
  test_support::ChildProcess program(std::vector<std::string>(argv + first + 1, argv + argc));
  const std::optional<test_support::XWindow> window =
      program.started() ? x.WaitForWindowOf(program, kLimit) : std::nullopt;
  if (!window) {
    std::fprintf(stderr, "tree_measure: %s never showed a window\n", argv[first + 1]);
    return 1;
  }
  const double map_ms = Milliseconds(Clock::now() - start);
  const auto page_shown = [&] {
    if (!title) return true;
    const test_support::XGeometry g = x.Geometry(*window);
    return x.Title(*window) == *title && x.Pixel(*window, g.width * 3 / 4, g.height / 2) == kPageWhite;
  };
  if (!x.WaitUntil(page_shown, kLimit)) {
    std::fprintf(stderr, "tree_measure: %s never showed its page\n", argv[first + 1]);
    return 1;
  }
  const double loaded_ms = Milliseconds(Clock::now() - start);

  std::this_thread::sleep_for(kSettle);
  std::vector<pid_t> tree = test_support::DescendantsOf(program.pid());
  tree.insert(tree.begin(), program.pid());
  const long long tree_pss = Sum(tree, Pss);
  const long long tree_rss = Sum(tree, Rss);
  const long long own_pss = Pss(program.pid());
  const long long own_rss = Rss(program.pid());

  const long long own_before = CpuTicks(program.pid());
  std::vector<long long> before;
  for (pid_t pid : tree) before.push_back(CpuTicks(pid));
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  long long tree_ticks = 0;
  for (std::size_t i = 0; i < tree.size(); ++i) tree_ticks += CpuTicks(tree[i]) - before[i];
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK)) * idle_seconds;

  std::printf(
      "map_ms=%.1f loaded_ms=%.1f tree_pss_kb=%lld tree_rss_kb=%lld own_pss_kb=%lld own_rss_kb=%lld "
      "tree_cpu_percent=%.2f own_cpu_percent=%.2f processes=%zu\n",
      map_ms, loaded_ms, tree_pss, tree_rss, own_pss, own_rss, 100.0 * static_cast<double>(tree_ticks) / ticks,
      100.0 * static_cast<double>(CpuTicks(program.pid()) - own_before) / ticks, tree.size());
  x.RequestClose(*window);
  if (!program.Exit(kLimit)) program.Stop(SIGKILL);
  return 0;
}

// One start of a program measured from outside, with every process it starts (a web engine's helpers):
// the time from spawn to its window shown, to its page shown, then, the page shown, the memory of the
// whole tree and of the program's own process, and once the page has settled, their CPU while idle.
//
//   tree_measure [--title TITLE] [--idle SECONDS] -- PROGRAM [ARGUMENT...]
// The page counts as shown once the window carries TITLE and shows the page's white at three quarters of
// its width (the benchmark page keeps its text narrower than that); without --title, when the window shows.
// Prints one line of name=value figures; bench/side_by_side.sh runs it under a private X server.
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/x_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLimit{60000};
constexpr std::uint32_t kPageWhite = 0xFFFFFF;
// Memory is read once the page's first paints and the caption colour are done.
constexpr std::chrono::seconds kMemoryAfter{3};
// Idle starts later: for several seconds after a load the web engine is still at work in every process
// (its allocator's scavengers, the page's first timers), whatever the program around it does.
constexpr std::chrono::seconds kIdleAfter{10};
// Threads are read this often, so one that ends within the window is counted up to its last reading.
constexpr std::chrono::milliseconds kCpuReading{250};

// Time on a CPU of each thread of the processes followed, in nanoseconds, over a window: from the first
// reading for threads that were there, from their start for threads born within it.
class CpuWindow {
 public:
  explicit CpuWindow(std::vector<pid_t> processes) : processes_(std::move(processes)) { Read(true); }

  void Read(bool first = false) {
    for (std::size_t p = 0; p < processes_.size(); ++p) {
      const std::string tasks = "/proc/" + std::to_string(processes_[p]) + "/task";
      DIR* dir = opendir(tasks.c_str());
      if (!dir) continue;
      while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        if (!(file >> ns)) continue;
        const pid_t tid = std::stoi(entry->d_name);
        auto [it, born] = threads_.try_emplace(tid, Thread{p, first ? ns : 0, ns});
        if (!born) it->second.last = ns;
      }
      closedir(dir);
    }
  }

  // Share of one core, in percent, over `seconds`: of every process, or of the one at `index` only.
  double Percent(double seconds, std::optional<std::size_t> index = std::nullopt) const {
    long long ns = 0;
    for (const auto& [tid, thread] : threads_) {
      if (!index || thread.process == *index) ns += thread.last - thread.first;
    }
    return 100.0 * static_cast<double>(ns) / (seconds * 1e9);
  }

 private:
  struct Thread {
    std::size_t process;
    long long first;
    long long last;
  };
  std::vector<pid_t> processes_;
  std::map<pid_t, Thread> threads_;
};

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

  const Clock::time_point loaded = Clock::now();
  std::this_thread::sleep_until(loaded + kMemoryAfter);
  std::vector<pid_t> tree = test_support::DescendantsOf(program.pid());
  tree.insert(tree.begin(), program.pid());
  const long long tree_pss = Sum(tree, Pss);
  const long long tree_rss = Sum(tree, Rss);
  const long long own_pss = Pss(program.pid());
  const long long own_rss = Rss(program.pid());

  std::this_thread::sleep_until(loaded + kIdleAfter);
  const Clock::time_point idle_start = Clock::now();
  CpuWindow cpu(tree);
  const Clock::time_point idle_end = idle_start + std::chrono::seconds(idle_seconds);
  while (Clock::now() < idle_end) {
    std::this_thread::sleep_for(std::min<Clock::duration>(kCpuReading, idle_end - Clock::now()));
    cpu.Read();
  }
  const double idle = Milliseconds(Clock::now() - idle_start) / 1000;

  std::printf(
      "map_ms=%.1f loaded_ms=%.1f tree_pss_kb=%lld tree_rss_kb=%lld own_pss_kb=%lld own_rss_kb=%lld "
      "tree_cpu_percent=%.3f own_cpu_percent=%.3f processes=%zu\n",
      map_ms, loaded_ms, tree_pss, tree_rss, own_pss, own_rss, cpu.Percent(idle), cpu.Percent(idle, 0), tree.size());
  x.RequestClose(*window);
  if (!program.Exit(kLimit)) program.Stop(SIGKILL);
  return 0;
}

// One start of the program to its site, measured from outside: the time from spawning it until its
// window carries the page's title (the site is shown), then, while the site is shown and idle, the CPU
// and memory of the program's own process, apart from the web engine's processes.
//
//   site_measure PROGRAM URL TITLE IDLE_SECONDS
// prints one line: site_ms=... rss_kb=... pss_kb=... cpu_percent=... engine_cpu_percent=... engine_pss_kb=...
// Run it under an X server with a private home; bench/site_measures.sh does all of that.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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
long long KilobytesOf(const std::string& file_name, const std::string& key) {
  std::ifstream file(file_name);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return 0;
}

long long EngineTicks(const std::vector<pid_t>& engine) {
  long long ticks = 0;
  for (pid_t pid : engine) ticks += CpuTicks(pid);
  return ticks;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: site_measure PROGRAM URL TITLE IDLE_SECONDS\n", stderr);
    return 2;
  }
  const std::string title = argv[3];
  const int idle_seconds = std::stoi(argv[4]);
  test_support::XClient x;
  if (!x.connected()) {
    std::fputs("site_measure: no X server\n", stderr);
    return 1;
  }
  const Clock::time_point start = Clock::now();
  test_support::ChildProcess program({argv[1], std::string("--adresse=") + argv[2]});
  const std::optional<test_support::XWindow> window = x.WaitForWindowOf(program, kLimit);
  // The page's title may come while the opening still covers the page: the site shows once the window
  // shows the page's white body.
  const auto site_shown = [&] {
    const test_support::XGeometry g = x.Geometry(*window);
    return x.Title(*window) == title && x.Pixel(*window, g.width / 2, g.height / 2) == kPageWhite;
  };
  if (!window || !x.WaitUntil(site_shown, kLimit)) {
    std::fputs("site_measure: the site never showed\n", stderr);
    return 1;
  }
  const auto site_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

  // Settle first: the page's first paints and the caption colour are not idleness.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::vector<pid_t> engine = test_support::DescendantsOf(program.pid());
  const long long own_before = CpuTicks(program.pid());
  const long long engine_before = EngineTicks(engine);
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK)) * idle_seconds;
  const double cpu = 100.0 * static_cast<double>(CpuTicks(program.pid()) - own_before) / ticks;
  const double engine_cpu = 100.0 * static_cast<double>(EngineTicks(engine) - engine_before) / ticks;

  const std::string proc = "/proc/" + std::to_string(program.pid());
  const long long rss = KilobytesOf(proc + "/status", "VmRSS");
  const long long pss = KilobytesOf(proc + "/smaps_rollup", "Pss");
  long long engine_pss = 0;
  for (pid_t pid : engine) engine_pss += KilobytesOf("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss");

  std::printf("site_ms=%lld rss_kb=%lld pss_kb=%lld cpu_percent=%.2f engine_cpu_percent=%.2f engine_pss_kb=%lld\n",
              static_cast<long long>(site_ms), rss, pss, cpu, engine_cpu, engine_pss);
  x.RequestClose(*window);
  if (!program.Exit(kLimit)) program.Stop(SIGKILL);
  return 0;
}

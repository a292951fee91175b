// Whether the web processes run in WebKit's bubblewrap sandbox. WebKit has no fallback of its own: a web
// context with the sandbox on cannot start its web processes where bwrap cannot run, so the runtime finds
// out first.
#pragma once

#include <webkit2/webkit2.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace webkit_runtime {

class Sandbox {
 public:
  // A run of bwrap that sets up what WebKit sets up for its web processes (their own pid, network and
  // host name namespaces, a fresh /proc and /dev) around a command that does nothing.
  static std::vector<std::string> WebProcessProbe();

  // Starts the probe at once, on a thread of its own: it takes up to a few hundred milliseconds. The session bus the
  // environment names must answer too, for the proxy WebKit puts between it and the web processes.
  explicit Sandbox(std::vector<std::string> probe = WebProcessProbe());
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox() = default;

  // Waits for the probe the first time, and says on stderr which way the pages run. Must come before the
  // context's first web process.
  void Apply(WebKitWebContext* context);

 private:
  bool Usable();

  std::future<std::string> probe_;  // why the probe failed; empty when it ran
  std::optional<bool> usable_;
};

// The process's one, started by the first call.
Sandbox& ProcessSandbox();

}  // namespace webkit_runtime

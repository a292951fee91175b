#include "sandbox.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/owners.h"

namespace webkit_runtime {
namespace {

// Closed when the scope ends.
struct FileDescriptor {
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
  const int fd;
};

// The first line bwrap wrote, or how the run failed: what the user's IT needs to look into. bwrap writes
// into a file rather than a pipe, and the run ends when bwrap does: a process that the program starts
// meanwhile on another thread may keep a pipe's end open for its whole life.
std::string Run(const std::vector<std::string>& command) {
  std::vector<const char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& part : command) argv.push_back(part.c_str());
  argv.push_back(nullptr);
  const FileDescriptor errors{memfd_create("bwrap-errors", MFD_CLOEXEC)};
  if (errors.fd < 0) return std::strerror(errno);
  GPid pid = 0;
  GError* raw_error = nullptr;
  const bool spawned = g_spawn_async_with_pipes_and_fds(
      nullptr, argv.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
      nullptr, nullptr, -1, -1, errors.fd, nullptr, nullptr, 0, &pid, nullptr, nullptr, nullptr, &raw_error);
  const platform::Error error(raw_error);
  if (!spawned) return error->message;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_spawn_close_pid(pid);
  GError* raw_exit = nullptr;
  if (g_spawn_check_wait_status(status, &raw_exit)) return {};
  const platform::Error exit(raw_exit);
  std::string reason(512, '\0');
  const ssize_t length = pread(errors.fd, reason.data(), reason.size(), 0);
  reason.resize(length > 0 ? static_cast<size_t>(length) : 0);
  if (const size_t end = reason.find('\n'); end != std::string::npos) reason.erase(end);
  return reason.empty() ? exit->message : reason;
}

// Read here, on the calling thread: the environment is not for other threads to read.
std::optional<std::string> BusAddress() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && address[0] != '\0' ? std::optional<std::string>(address) : std::nullopt;
}

// WebKit gives the web processes the session bus through a proxy, and ends the program when the proxy
// cannot reach the bus: a stale address left in the environment is enough.
std::string ReachBus(const std::string& address) {
  GError* raw_error = nullptr;
  const platform::Ref<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_error));
  const platform::Error error(raw_error);
  if (!bus) return std::string("the session bus does not answer (") + error->message + ")";
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return {};
}

}  // namespace

// By their paths, whatever the PATH says: a PATH of the user's must not turn the sandbox off. bwrap is
// where WebKit runs it from.
std::vector<std::string> Sandbox::WebProcessProbe() {
  return {"/usr/bin/bwrap",
          "--die-with-parent",
          "--unshare-pid",
          "--unshare-uts",
          "--unshare-net",
          "--ro-bind",
          "/",
          "/",
          "--proc",
          "/proc",
          "--dev",
          "/dev",
          "--tmpfs",
          "/tmp",
          "--",
          "/bin/true"};
}

Sandbox::Sandbox(std::vector<std::string> probe)
    : probe_(std::async(std::launch::async, [probe = std::move(probe), bus = BusAddress()] {
        const std::string refusal = Run(probe);
        if (!refusal.empty()) return "bwrap cannot run here (" + refusal + ")";
        return bus ? ReachBus(*bus) : std::string();
      })) {}

bool Sandbox::Usable() {
  if (usable_) return *usable_;
  const std::string failure = probe_.get();
  usable_ = failure.empty();
  if (*usable_) {
    std::fputs("webview-runtime: pages run in WebKit's sandbox (bubblewrap)\n", stderr);
  } else {
    std::fprintf(stderr, "webview-runtime: pages run without a sandbox: %s\n", failure.c_str());
  }
  return *usable_;
}

void Sandbox::Apply(WebKitWebContext* context) {
  if (!Usable()) {
    webkit_web_context_set_sandbox_enabled(context, FALSE);
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // WebKit mounts the Wayland socket by its name in the runtime folder only. A display given by its path,
  // as Wayland allows, would leave the web processes without one, and WebKit ends the program when they
  // fail to start.
  const char* display = g_getenv("WAYLAND_DISPLAY");
  if (display != nullptr && g_path_is_absolute(display)) {
    webkit_web_context_add_path_to_sandbox(context, display, TRUE);
  }
}

Sandbox& ProcessSandbox() {
  static Sandbox sandbox;
  return sandbox;
}

}  // namespace webkit_runtime

/*
 * Starts dbus-daemon and then gnome-keyring-daemon in a temporary folder, and publishes the bus
 * address once the keyring can store secrets. The order matters: the bus reports its address
 * through a pipe, and the keyring gets that address in its environment and its password on
 * standard input. A single static object owns both processes and the folder. Its constructor
 * leaves the address empty when a step fails, and its destructor stops whatever did start.
 */
#include "support/secret_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/session_bus.h"
#include "support/temp_folder.h"

namespace test_support {
namespace {

constexpr char kDbusDaemon[] = "/usr/bin/dbus-daemon";
constexpr char kKeyringDaemon[] = "/usr/bin/gnome-keyring-daemon";
constexpr char kKeyringPassword[] = "essai";
constexpr int kReadyMs = 10000;

// Starts `argv` with exactly `environment`; `input` becomes its standard input, its output goes nowhere.
// `keep` stays open in it, for a daemon that reports through it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int input,
            int keep = -1) {
  // Both pointer arrays are built before the fork, so the child allocates nothing on its way to
  // execve.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::vector<char*> variables;
  for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
  variables.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Ends with the tests even when they are killed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  const int quiet = open("/dev/null", O_RDWR);
  // dup2 also clears close-on-exec, so the daemon keeps its standard streams. A negative `input`
  // means an empty one.
  dup2(input >= 0 ? input : quiet, STDIN_FILENO);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  // Drops the inherited copies of the parent's descriptors. A copy of the password pipe's writing
  // end, left open here, would keep the keyring from ever seeing the end of its input.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep) close(fd);
  }
  execve(arguments[0], arguments.data(), variables.data());
  _exit(127);
}

std::string ReadLine(int fd) {
  std::string line;
  pollfd wait{fd, POLLIN, 0};
  char c = 0;
  // Reads single bytes so as to stop exactly at the newline. The time limit applies to each byte,
  // and a timeout or an early end discards the partial line.
  while (poll(&wait, 1, kReadyMs) == 1 && read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// Whether the secret store answers on the bus with a default collection to save into.
bool StoreReady(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
      g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (reply == nullptr) return false;
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  // The Secret Service answers "/" when no collection has the alias, so a running daemon alone
  // does not count as ready.
  const bool ready = std::string(path) != "/";
  g_variant_unref(reply);
  return ready;
}

// The folder is the first member and so is destroyed last, after the destructor has waited for
// both daemons that work in it.
class Session {
 public:
  Session() {
    if (!std::filesystem::exists(kDbusDaemon) || !std::filesystem::exists(kKeyringDaemon)) return;
    for (const char* name : {"home", "run"}) std::filesystem::create_directory(folder_.path() / name);
    std::filesystem::permissions(folder_.path() / "run", std::filesystem::perms::owner_all);
    if (!StartBus() || !StartKeyring()) {
      // StartBus may have filled the address before the keyring failed; callers take an empty one
      // as the sign to skip.
      address_.clear();
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~Session() {
    // The keyring is a client of the bus, so it is stopped first.
    for (const pid_t pid : {keyring_, bus_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& address() const { return address_; }

 private:
  bool StartBus() {
    const std::string config = (folder_.path() / "bus.conf").string();
    std::ofstream(config) << SessionBusConfig("unix:dir=" + folder_.Path());
    int address[2];
    if (pipe(address) != 0) return false;
    // The daemon is told the descriptor's number, which stays the same across fork and exec: for
    // descriptor 7 the argument is --print-address=7, and Spawn keeps 7 open.
    bus_ = Spawn({kDbusDaemon, "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(address[1])},
                 {}, -1, address[1]);
    // With this copy closed, a daemon that dies early ends the pipe, and ReadLine returns at once
    // instead of waiting for its limit.
    close(address[1]);
    address_ = ReadLine(address[0]);
    close(address[0]);
    return !address_.empty();
  }

  bool StartKeyring() {
    const std::string home = (folder_.path() / "home").string();
    int password[2];
    if (pipe(password) != 0) return false;
    keyring_ = Spawn({kKeyringDaemon, "--foreground", "--unlock", "--components=secrets"},
                     {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config",
                      "XDG_RUNTIME_DIR=" + (folder_.path() / "run").string(), "DBUS_SESSION_BUS_ADDRESS=" + address_},
                     password[0]);
    close(password[0]);
    // The size leaves out the terminating zero, which would otherwise be sent as part of the
    // password. Closing the pipe afterwards marks its end.
    const bool written = write(password[1], kKeyringPassword, sizeof(kKeyringPassword) - 1) > 0;
    close(password[1]);
    if (!written) return false;
    // A connection of its own, because the process-wide one would be looked up through the
    // environment, which does not name this bus yet.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyMs);
    bool ready = false;
    // Early calls fail while the daemon is still claiming its name, so failures are retried every
    // 50 ms until the deadline.
    while (!(ready = StoreReady(bus)) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    g_object_unref(bus);
    return ready;
  }

  TempFolder folder_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string address_;
};

}  // namespace

const std::string& SecretSession() {
  // Built on the first call and destroyed at exit; a failed start is remembered, not tried again.
  static const Session session;
  return session.address();
}

}  // namespace test_support

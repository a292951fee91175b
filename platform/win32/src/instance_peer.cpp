// Windows of other processes of the same user, for the instance guard: a second start finds the
// first one's window and brings it back. Each process with a top-level window serves
// <runtime folder>/peer-<pid>.sock from a background thread; what a request asks of a window is
// carried out on the main thread, where window functions belong. Both ends check that the other
// runs as this user.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_descriptor.h"
#include "internal.h"
#include "peer_protocol.h"
#include "user_folders.h"
#include "win32/api.h"
#include "win32/model.h"

namespace {

using namespace std::chrono_literals;
using win32services::FileDescriptor;
namespace peer = win32services::peer;

// The server waits this long for its main thread; a client waits longer for the reply, so that a
// busy main thread yields a failure rather than a hang.
constexpr auto kMainThreadTimeout = 3s;
constexpr auto kReplyTimeout = 5s;
constexpr auto kRequestTimeout = 1s;
constexpr int kBacklog = 16;

std::string SocketName(pid_t pid) { return "peer-" + std::to_string(pid) + ".sock"; }

std::optional<pid_t> PidOfSocketName(std::string_view name) {
  constexpr std::string_view kPrefix = "peer-", kSuffix = ".sock";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

std::optional<sockaddr_un> AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool IsThisUser(int socket) { return peer::PeerUid(socket) == getuid(); }

HWND WindowOf(std::uint64_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// Runs on the main thread. A request may name only this process's own top-level windows.
std::int64_t CarryOut(const peer::Request& request) {
  if (request.op == peer::Op::kFind) {
    const HWND found = win32model::internal::FindLocalWindow(request.class_name ? request.class_name->c_str() : nullptr,
                                                             request.title ? request.title->c_str() : nullptr);
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(found));
  }
  const HWND window = WindowOf(request.window);
  const auto windows = win32model::TopLevelWindows();
  if (window == nullptr || std::find(windows.begin(), windows.end(), window) == windows.end() ||
      win32model::internal::IsRemoteWindow(window)) {
    return FALSE;
  }
  switch (request.op) {
    case peer::Op::kShow:
      return request.command >= SW_HIDE && request.command <= SW_SHOWDEFAULT ? ShowWindow(window, request.command)
                                                                             : FALSE;
    case peer::Op::kSetForeground:
      return SetForegroundWindow(window);
    case peer::Op::kIsIconic:
      return IsIconic(window);
    case peer::Op::kFind:
      break;
  }
  return FALSE;
}

// What the server thread shares with the tasks it posts; a task may run after the server is gone.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
};

struct Listening {
  FileDescriptor socket;
  std::string path;
};

// The socket gets its public name only once it listens, so that a client never takes a starting
// server for a stale one and removes it.
std::optional<Listening> Listen() {
  const auto folder = win32services::RuntimeFolder();
  if (!folder) return std::nullopt;
  const std::string path = *folder + "/" + SocketName(getpid());
  const std::string temporary = *folder + "/.starting-" + SocketName(getpid());
  const auto address = AddressOf(temporary);
  if (!address || !AddressOf(path)) return std::nullopt;
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  unlink(temporary.c_str());
  if (!socket.IsOpen() || bind(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::nullopt;
  }
  if (chmod(temporary.c_str(), 0600) != 0 || listen(socket.Get(), kBacklog) != 0 ||
      rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return std::nullopt;
  }
  return Listening{std::move(socket), path};
}

class Server {
 public:
  Server(Listening listening, FileDescriptor stop_read, FileDescriptor stop_write)
      : listener_(std::move(listening.socket)),
        path_(std::move(listening.path)),
        stop_read_(std::move(stop_read)),
        stop_write_(std::move(stop_write)),
        thread_([this] { Run(); }) {}
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  ~Server() {
    // In a forked child the thread, socket and pipe are the parent's: leave them to it.
    if (owner_ != getpid()) {
      thread_.detach();
      return;
    }
    {
      const std::lock_guard lock(rendezvous_->mutex);
      rendezvous_->stopping = true;
    }
    rendezvous_->changed.notify_all();
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = write(stop_write_.Get(), &stop, 1);
    thread_.join();
    unlink(path_.c_str());
  }

 private:
  void Run() {
    for (;;) {
      pollfd entries[2] = {{listener_.Get(), POLLIN, 0}, {stop_read_.Get(), POLLIN, 0}};
      if (poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (entries[1].revents != 0) return;
      if ((entries[0].revents & POLLIN) != 0) {
        const FileDescriptor client(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.IsOpen()) Serve(client.Get());
      }
    }
  }

  // One request per connection; anything wrong closes it without a reply.
  void Serve(int client) {
    if (!IsThisUser(client)) return;
    const auto frame = peer::ReceiveFrame(client, std::chrono::steady_clock::now() + kRequestTimeout);
    const auto request = frame ? peer::DecodeRequest(*frame) : std::nullopt;
    const auto result = request ? OnMainThread(*request) : std::nullopt;
    if (result) peer::SendFrame(client, peer::EncodeReply(*result), std::chrono::steady_clock::now() + kRequestTimeout);
  }

  std::optional<std::int64_t> OnMainThread(const peer::Request& request) {
    auto result = std::make_shared<std::optional<std::int64_t>>();
    win32model::PostMainThreadTask([rendezvous = rendezvous_, result, request] {
      const std::int64_t value = CarryOut(request);
      const std::lock_guard lock(rendezvous->mutex);
      *result = value;
      rendezvous->changed.notify_all();
    });
    win32model::WakeMainThread();
    std::unique_lock lock(rendezvous_->mutex);
    rendezvous_->changed.wait_for(lock, kMainThreadTimeout,
                                  [&] { return result->has_value() || rendezvous_->stopping; });
    return *result;
  }

  const pid_t owner_ = getpid();
  FileDescriptor listener_;
  std::string path_;
  FileDescriptor stop_read_;
  FileDescriptor stop_write_;
  std::shared_ptr<Rendezvous> rendezvous_ = std::make_shared<Rendezvous>();
  std::thread thread_;  // last: it starts once everything above exists
};

std::unique_ptr<Server> StartServer() {
  auto listening = Listen();
  int stop[2];
  if (!listening || pipe2(stop, O_CLOEXEC) != 0) {
    if (listening) unlink(listening->path.c_str());
    return nullptr;
  }
  return std::make_unique<Server>(std::move(*listening), FileDescriptor(stop[0]), FileDescriptor(stop[1]));
}

struct RemoteWindow {
  std::string socket_path;
  std::uint64_t id = 0;
};

struct InstanceServices {
  std::mutex mutex;
  std::unique_ptr<Server> server;
  bool server_tried = false;
  std::map<HWND, RemoteWindow> remotes;
};

InstanceServices& Services() {
  static InstanceServices services;
  return services;
}

void StopServing() {
  std::unique_ptr<Server> server;
  {
    auto& services = Services();
    const std::lock_guard lock(services.mutex);
    server = std::move(services.server);
    services.server_tried = false;
  }
  // Destroyed outside the lock: it joins the server thread.
  server.reset();
}

// Asks the process behind `socket_path`. A socket nobody listens on any more is removed.
std::optional<std::int64_t> Ask(const std::string& socket_path, const peer::Request& request) {
  const auto address = AddressOf(socket_path);
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!address || !socket.IsOpen()) return std::nullopt;
  if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == ECONNREFUSED) unlink(socket_path.c_str());
    return std::nullopt;
  }
  if (!IsThisUser(socket.Get())) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
  if (!peer::SendFrame(socket.Get(), peer::EncodeRequest(request), deadline)) return std::nullopt;
  const auto reply = peer::ReceiveFrame(socket.Get(), deadline);
  return reply ? peer::DecodeReply(*reply) : std::nullopt;
}

std::vector<std::string> PeerSockets(const std::string& folder) {
  std::vector<std::string> paths;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), &closedir);
  if (!listing) return paths;
  while (const dirent* entry = readdir(listing.get())) {
    const auto pid = PidOfSocketName(entry->d_name);
    if (pid && *pid != getpid()) paths.push_back(folder + "/" + entry->d_name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

HWND Remember(RemoteWindow remote) {
  auto& services = Services();
  const std::lock_guard lock(services.mutex);
  for (const auto& [handle, known] : services.remotes) {
    if (known.socket_path == remote.socket_path && known.id == remote.id) return handle;
  }
  const HWND handle = win32model::internal::AllocateHandle();
  services.remotes.emplace(handle, std::move(remote));
  return handle;
}

std::optional<RemoteWindow> Lookup(HWND hwnd) {
  auto& services = Services();
  const std::lock_guard lock(services.mutex);
  const auto found = services.remotes.find(hwnd);
  if (found == services.remotes.end()) return std::nullopt;
  return found->second;
}

BOOL AskAboutWindow(HWND hwnd, peer::Op op, int command = 0) {
  const auto remote = Lookup(hwnd);
  const auto result = remote
                          ? Ask(remote->socket_path, peer::Request{op, std::nullopt, std::nullopt, remote->id, command})
                          : std::nullopt;
  if (!result) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(*result);
}

std::optional<std::wstring> OptionalText(LPCWSTR text) {
  return text == nullptr ? std::nullopt : std::optional<std::wstring>(text);
}

}  // namespace

namespace win32model::internal {

HWND FindRemoteWindow(LPCWSTR class_name, LPCWSTR window_name) {
  const auto folder = win32services::RuntimeFolder();
  if (!folder) return nullptr;
  const peer::Request request{peer::Op::kFind, OptionalText(class_name), OptionalText(window_name), 0, 0};
  for (const std::string& path : PeerSockets(*folder)) {
    const auto id = Ask(path, request);
    if (id && *id != 0) return Remember({path, static_cast<std::uint64_t>(*id)});
  }
  return nullptr;
}

bool IsRemoteWindow(HWND hwnd) { return Lookup(hwnd).has_value(); }

BOOL RemoteShowWindow(HWND hwnd, int command) { return AskAboutWindow(hwnd, peer::Op::kShow, command); }

BOOL RemoteSetForegroundWindow(HWND hwnd) { return AskAboutWindow(hwnd, peer::Op::kSetForeground); }

BOOL RemoteIsIconic(HWND hwnd) { return AskAboutWindow(hwnd, peer::Op::kIsIconic); }

void TopLevelWindowCreated() {
  auto& services = Services();
  const std::lock_guard lock(services.mutex);
  if (services.server_tried) return;
  services.server_tried = true;
  services.server = StartServer();
  if (services.server) {
    // Before static objects go: the server thread must be joined and the socket removed.
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(StopServing); });
  }
}

void ResetInstanceServices() {
  StopServing();
  auto& services = Services();
  const std::lock_guard lock(services.mutex);
  services.remotes.clear();
}

}  // namespace win32model::internal

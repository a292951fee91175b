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
#include "model_parts.h"
#include "peer_protocol.h"
#include "user_folders.h"
#include "win32/model.h"

namespace win32model::detail {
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
std::int64_t CarryOut(LocalWindows& local, const peer::Request& request) {
  if (request.op == peer::Op::kFind) {
    const HWND found = local.FindTopLevel(request.class_name ? request.class_name->c_str() : nullptr,
                                          request.title ? request.title->c_str() : nullptr);
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(found));
  }
  const HWND window = WindowOf(request.window);
  if (!local.IsTopLevel(window)) return FALSE;
  switch (request.op) {
    case peer::Op::kShow:
      return request.command >= SW_HIDE && request.command <= SW_SHOWDEFAULT ? local.Show(window, request.command)
                                                                             : FALSE;
    case peer::Op::kSetForeground:
      return local.BringToFront(window, request.activation_token);
    case peer::Op::kIsIconic:
      return local.IsIconic(window);
    case peer::Op::kCopyData:
      return local.CopyData(window, static_cast<ULONG_PTR>(request.data_tag), request.data);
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
  Server(LocalWindows& local, Listening listening, FileDescriptor stop_read, FileDescriptor stop_write)
      : local_(local),
        listener_(std::move(listening.socket)),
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
    // The windows outlive the server: they are the program's.
    PostMainThreadTask([local = &local_, rendezvous = rendezvous_, result, request] {
      const std::int64_t value = CarryOut(*local, request);
      const std::lock_guard lock(rendezvous->mutex);
      *result = value;
      rendezvous->changed.notify_all();
    });
    WakeMainThread();
    std::unique_lock lock(rendezvous_->mutex);
    rendezvous_->changed.wait_for(lock, kMainThreadTimeout,
                                  [&] { return result->has_value() || rendezvous_->stopping; });
    return *result;
  }

  const pid_t owner_ = getpid();
  LocalWindows& local_;
  FileDescriptor listener_;
  std::string path_;
  FileDescriptor stop_read_;
  FileDescriptor stop_write_;
  std::shared_ptr<Rendezvous> rendezvous_ = std::make_shared<Rendezvous>();
  std::thread thread_;  // last: it starts once everything above exists
};

std::unique_ptr<Server> StartServer(LocalWindows& local) {
  auto listening = Listen();
  int stop[2];
  if (!listening || pipe2(stop, O_CLOEXEC) != 0) {
    if (listening) unlink(listening->path.c_str());
    return nullptr;
  }
  return std::make_unique<Server>(local, std::move(*listening), FileDescriptor(stop[0]), FileDescriptor(stop[1]));
}

struct RemoteWindow {
  std::string socket_path;
  std::uint64_t id = 0;
};

// Asks the process behind `socket_path`. A socket nobody listens on any more is removed.
std::optional<std::int64_t> Ask(const std::string& socket_path, const peer::Request& request,
                                std::chrono::milliseconds timeout = kReplyTimeout) {
  const auto address = AddressOf(socket_path);
  FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!address || !socket.IsOpen()) return std::nullopt;
  if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == ECONNREFUSED) unlink(socket_path.c_str());
    return std::nullopt;
  }
  if (!IsThisUser(socket.Get())) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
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

// A request about a window of another process.
peer::Request About(const RemoteWindow& remote, peer::Op op) {
  peer::Request request;
  request.op = op;
  request.window = remote.id;
  return request;
}

std::optional<std::wstring> OptionalText(LPCWSTR text) {
  return text == nullptr ? std::nullopt : std::optional<std::wstring>(text);
}

class PeerService;

// The services alive. Their servers stop before static objects go: a server thread must be joined and
// its socket removed while what it uses is still there.
struct LiveServices {
  std::mutex mutex;
  std::vector<PeerService*> services;
};

LiveServices& Live() {
  static LiveServices live;
  return live;
}

// Serves this process's windows from the first top-level window on, and remembers the windows of
// other processes it found, each under a handle of this process.
class PeerService final : public InstanceService {
 public:
  explicit PeerService(LocalWindows& local) : local_(local) {
    const std::lock_guard lock(Live().mutex);
    Live().services.push_back(this);
  }
  ~PeerService() override {
    StopServing();
    const std::lock_guard lock(Live().mutex);
    std::erase(Live().services, this);
  }
  PeerService(const PeerService&) = delete;
  PeerService& operator=(const PeerService&) = delete;

  HWND Find(LPCWSTR class_name, LPCWSTR window_name) override {
    const auto folder = win32services::RuntimeFolder();
    if (!folder) return nullptr;
    peer::Request request;
    request.class_name = OptionalText(class_name);
    request.title = OptionalText(window_name);
    for (const std::string& path : PeerSockets(*folder)) {
      const auto id = Ask(path, request);
      if (id && *id != 0) return Remember({path, static_cast<std::uint64_t>(*id)});
    }
    return nullptr;
  }

  bool IsRemote(HWND hwnd) override { return Lookup(hwnd).has_value(); }

  std::optional<BOOL> Show(HWND hwnd, int command) override { return AskAbout(hwnd, peer::Op::kShow, command); }
  std::optional<BOOL> BringToFront(HWND hwnd) override {
    const auto remote = Lookup(hwnd);
    if (!remote) return std::nullopt;
    peer::Request request = About(*remote, peer::Op::kSetForeground);
    // A token the other side would refuse is not worth losing the raise for.
    if (std::string token = ActivationToken(); peer::IsValidToken(token)) request.activation_token = std::move(token);
    const auto result = Ask(remote->socket_path, request);
    if (!result) return std::nullopt;
    return static_cast<BOOL>(*result);
  }
  std::optional<BOOL> IsIconic(HWND hwnd) override { return AskAbout(hwnd, peer::Op::kIsIconic); }

  std::optional<LRESULT> CopyData(HWND hwnd, const COPYDATASTRUCT& data, std::chrono::milliseconds timeout) override {
    const auto remote = Lookup(hwnd);
    if (!remote || data.cbData > peer::kMaxCopyData || (data.cbData > 0 && data.lpData == nullptr)) return std::nullopt;
    peer::Request request = About(*remote, peer::Op::kCopyData);
    request.data_tag = data.dwData;
    const auto* bytes = static_cast<const std::uint8_t*>(data.lpData);
    request.data.assign(bytes, bytes + data.cbData);
    const auto result = Ask(remote->socket_path, request, timeout);
    if (!result) return std::nullopt;
    return static_cast<LRESULT>(*result);
  }

  void Serve() override {
    const std::lock_guard lock(mutex_);
    if (server_tried_) return;
    server_tried_ = true;
    server_ = StartServer(local_);
    if (server_) {
      static std::once_flag at_exit;
      std::call_once(at_exit, [] { std::atexit(StopAllServing); });
    }
  }

  void Reset() override {
    StopServing();
    const std::lock_guard lock(mutex_);
    remotes_.clear();
  }

 private:
  static void StopAllServing() {
    std::vector<PeerService*> services;
    {
      const std::lock_guard lock(Live().mutex);
      services = Live().services;
    }
    for (PeerService* service : services) service->StopServing();
  }

  void StopServing() {
    std::unique_ptr<Server> server;
    {
      const std::lock_guard lock(mutex_);
      server = std::move(server_);
      server_tried_ = false;
    }
    // Destroyed outside the lock: it joins the server thread.
    server.reset();
  }

  HWND Remember(RemoteWindow remote) {
    const std::lock_guard lock(mutex_);
    for (const auto& [handle, known] : remotes_) {
      if (known.socket_path == remote.socket_path && known.id == remote.id) return handle;
    }
    const HWND handle = local_.NewHandle();
    remotes_.emplace(handle, std::move(remote));
    return handle;
  }

  std::optional<RemoteWindow> Lookup(HWND hwnd) {
    const std::lock_guard lock(mutex_);
    const auto found = remotes_.find(hwnd);
    if (found == remotes_.end()) return std::nullopt;
    return found->second;
  }

  std::optional<BOOL> AskAbout(HWND hwnd, peer::Op op, int command = 0) {
    const auto remote = Lookup(hwnd);
    if (!remote) return std::nullopt;
    peer::Request request = About(*remote, op);
    request.command = command;
    const auto result = Ask(remote->socket_path, request);
    if (!result) return std::nullopt;
    return static_cast<BOOL>(*result);
  }

  LocalWindows& local_;
  std::mutex mutex_;
  std::unique_ptr<Server> server_;
  bool server_tried_ = false;
  std::map<HWND, RemoteWindow> remotes_;
};

}  // namespace

std::unique_ptr<InstanceService> MakeInstanceService(LocalWindows& local) {
  return std::make_unique<PeerService>(local);
}

}  // namespace win32model::detail

// Finding and raising the window of another process of the same user.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model_parts.h"
#include "peer_protocol.h"
#include "services_support.h"
#include "win32/api.h"
#include "win32/model.h"

namespace {

using namespace std::chrono_literals;
using servicestest::Child;
using servicestest::Program;
using servicestest::TempFolder;
namespace peer = win32services::peer;

constexpr const wchar_t* kClass = L"QUENLORE_TESSE_FENETRE";
// Any user id other than root's would do; the tests that use it run only as root.
constexpr uid_t kNobody = 65534;

class InstancePeerTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the model shuts down while XDG_RUNTIME_DIR still
  // names the temporary folder.
  void TearDown() override { win32model::Reset(); }

  // Lists the socket files by name only, without the folder. A folder that can't be opened counts
  // as empty, because the loop then gets a null entry at once.
  std::vector<std::string> Sockets() const {
    std::vector<std::string> names;
    DIR* folder = opendir(runtime_.Path().c_str());
    while (const dirent* entry = folder ? readdir(folder) : nullptr) {
      if (std::strstr(entry->d_name, ".sock") != nullptr) names.push_back(entry->d_name);
    }
    if (folder) closedir(folder);
    return names;
  }

  // A fixture process with a minimized main window behind another window.
  void StartFixture() {
    fixture_.emplace(std::vector<std::string>{QT_SERVICES_FIXTURE, "peer"});
    ASSERT_TRUE(fixture_->Started());
    // Waiting for this line keeps a test from looking for the window before the fixture has
    // announced it.
    ASSERT_EQ(fixture_->ReadLine(), "ready");
    ASSERT_EQ(State(), "state iconic=1 visible=1 foreground=0");
  }
  // Sends "state" and takes the next line as the answer, so a test must first read whatever the
  // fixture has already reported, such as "raised []", or that line would be returned here.
  std::optional<std::string> State() {
    if (!fixture_->WriteLine("state")) return std::nullopt;
    return fixture_->ReadLine();
  }

  // The order matters: `env_` needs the path of `runtime_`, and destruction runs backwards, so the
  // fixture goes first, then the variable, then the folder.
  TempFolder runtime_;
  servicestest::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
  std::optional<Program> fixture_;
};

TEST_F(InstancePeerTest, ASecondStartFindsRestoresAndRaisesTheFirstWindow) {
  StartFixture();
  const HWND window = FindWindowW(kClass, nullptr);
  ASSERT_NE(window, nullptr);
  // A title narrows the search and a null title accepts any, so the same window comes back here,
  // while a wrong title or class finds nothing.
  EXPECT_EQ(FindWindowW(kClass, L"Quenlore Tesse"), window);
  EXPECT_EQ(FindWindowW(kClass, L"Another title"), nullptr);
  EXPECT_EQ(FindWindowW(L"NO_SUCH_CLASS", nullptr), nullptr);

  EXPECT_TRUE(IsIconic(window));
  ShowWindow(window, SW_RESTORE);
  EXPECT_TRUE(SetForegroundWindow(window));
  // Read before State() is called again, and proof that the raise was carried out in the other
  // process.
  EXPECT_EQ(fixture_->ReadLine(), "raised []") << "started without a token";
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(State(), "state iconic=0 visible=1 foreground=1");

  // The fixture removes its socket when it ends; its window is then gone for us too.
  EXPECT_EQ(fixture_->Finish(), 0);
  EXPECT_EQ(Sockets(), std::vector<std::string>{});
  SetLastError(0);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(InstancePeerTest, WmCopyDataAndTheActivationTokenReachTheOtherProcess) {
  StartFixture();
  const HWND window = FindWindowW(kClass, nullptr);
  ASSERT_NE(window, nullptr);

  // Six bytes with zeros among them, so a transfer that stopped at a zero would be seen. The
  // fixture prints them in hexadecimal as 610062000000.
  std::uint8_t bytes[] = {'a', 0, 'b', 0, 0, 0};
  COPYDATASTRUCT data{0x51544144, sizeof bytes, bytes};
  DWORD_PTR answer = 0;
  ASSERT_NE(
      SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &answer), 0);
  // The fixture answers the size plus one: 7 here and 1 for the empty block below. Even an empty
  // transfer thus differs from the 0 of a failed send.
  EXPECT_EQ(answer, sizeof bytes + 1) << "the window procedure's answer comes back";
  EXPECT_EQ(fixture_->ReadLine(), "copydata 51544144 610062000000");
  COPYDATASTRUCT empty{7, 0, nullptr};
  EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);
  EXPECT_EQ(fixture_->ReadLine(), "copydata 7 ");

  // Only WM_COPYDATA crosses, and no more than the channel carries; nothing reaches the window.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // One byte above the limit, the smallest size that has to be refused.
  std::vector<std::uint8_t> huge(peer::kMaxCopyData + 1);
  COPYDATASTRUCT too_big{1, static_cast<DWORD>(huge.size()), huge.data()};
  EXPECT_EQ(SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&too_big), 0, 5000, &answer), 0);

  // The token this process was started with goes with the raise; one the other side would refuse is
  // left out rather than losing the raise.
  win32model::SetActivationToken("jeton-1_TIME42");
  EXPECT_TRUE(SetForegroundWindow(window));
  // Also shows that neither refused message arrived: a report of one would have been the next line
  // in place of this.
  EXPECT_EQ(fixture_->ReadLine(), "raised [jeton-1_TIME42]");
  // The line break makes the token one that DecodeRequest refuses, so it has to be dropped before
  // sending for the raise to arrive.
  win32model::SetActivationToken("jeton\nfaux");
  EXPECT_TRUE(SetForegroundWindow(window));
  EXPECT_EQ(fixture_->ReadLine(), "raised []");
}

TEST_F(InstancePeerTest, AStaleSocketIsRemovedAndFindsNothing) {
  StartFixture();
  ASSERT_EQ(Sockets().size(), 1u);
  fixture_->Kill();  // no chance to clean up
  // The file outlives the killed process, so its disappearance below is the work of FindWindowW.
  ASSERT_EQ(Sockets().size(), 1u);
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
  EXPECT_EQ(Sockets(), std::vector<std::string>{});
}

// Sends `request` over a new connection to the server behind `socket_name` (relative to the current
// folder): the reply's value, or nothing without one; `connected` says whether the server was reached.
std::optional<std::int64_t> AskOnce(const std::string& socket_name, const peer::Request& request, bool& connected) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most size - 1 bytes are copied, so the path stays terminated.
  // sun_path is short, about a hundred bytes; a name relative to the current folder fits where a
  // full path might not.
  std::strncpy(address.sun_path, socket_name.c_str(), sizeof address.sun_path - 1);
  connected = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected) return std::nullopt;
  // One deadline covers both directions, so sending and receiving together take at most about five
  // seconds.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  const bool sent = peer::SendFrame(socket, peer::EncodeRequest(request), deadline);
  const auto reply = sent ? peer::ReceiveFrame(socket, deadline) : std::nullopt;
  // No reply and an undecodable one give the same empty result; `connected` is then true, which
  // tells them from a server that was never reached.
  return reply ? peer::DecodeReply(*reply) : std::nullopt;
}

// Asks the server behind `socket_name` for a window of the class from a child process, which
// reports "answered", "refused" or "unreachable".
Child Asker(const std::string& folder, const std::string& socket_name, bool as_nobody) {
  return Child([=](int report) {
    const auto say = [report](const std::string& what) {
      const std::string line = what + "\n";
      if (write(report, line.data(), line.size()) < 0) _exit(1);
    };
    // Entered before giving up root; the server's own check is what is shown, not the folder's.
    if (chdir(folder.c_str()) != 0 || (as_nobody && setuid(kNobody) != 0)) return say("unreachable");
    // Only the class is filled in, which leaves the default operation, a search for a window.
    peer::Request request;
    request.class_name = kClass;
    bool connected = false;
    const auto reply = AskOnce(socket_name, request, connected);
    if (!connected) return say("unreachable");
    // A reply of 0 means no window and counts as "refused", just like a connection that brings no
    // reply.
    say(reply.value_or(0) != 0 ? "answered" : "refused");
  });
}

// The child's report, while this process's main thread keeps running its messages and tasks.
std::optional<std::string> PumpUntilReport(Child& child) {
  // Used when the server lives in this very process. Blocking on the child would then be a
  // deadlock: the child waits for an answer that the main thread has to give, and the main thread
  // for the child. Reads of 10 ms therefore take turns with emptying the message queue.
  std::optional<std::string> report;
  servicestest::WaitUntil([&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    report = child.ReadLine(10ms);
    return report.has_value();
  });
  return report;
}

TEST_F(InstancePeerTest, TheServerRefusesAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  StartFixture();
  const auto sockets = Sockets();
  ASSERT_EQ(sockets.size(), 1u);
  // Past the file permissions, as a careless folder would let it; the server itself must refuse.
  ASSERT_EQ(chmod(runtime_.Path().c_str(), 0711), 0);
  // Connecting needs write permission on the socket and search permission on its folder. Without
  // both changes the other user would end as "unreachable", and the server's own check would never
  // be put to the test.
  ASSERT_EQ(chmod((runtime_.Path() + "/" + sockets[0]).c_str(), 0666), 0);
  // The control: the same request over the same path, with only the user different, must get an
  // answer. The server is the fixture process, so this thread can simply block on the report.
  Child same_user = Asker(runtime_.Path(), sockets[0], /*as_nobody=*/false);
  EXPECT_EQ(same_user.ReadLine(), "answered");
  Child other_user = Asker(runtime_.Path(), sockets[0], /*as_nobody=*/true);
  EXPECT_EQ(other_user.ReadLine(), "refused");
  ASSERT_EQ(chmod(runtime_.Path().c_str(), 0700), 0);
}

// A server that claims to have the window, listening as `uid`.
Child ClaimingServer(const std::string& folder, uid_t uid) {
  return Child([folder, uid](int report) {
    // getpid() runs in the child, so the name carries the process id of the server itself.
    const std::string path = folder + "/peer-" + std::to_string(getpid()) + ".sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Bound as root in the private folder, then listening as the other user: that is whom
    // clients see at the other end.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(1);
    // The user must change before listen(), which is when the credentials shown to clients are
    // taken, and after bind(), which writes into the folder.
    if (setuid(uid) != 0 || listen(listener, 4) != 0) _exit(1);
    // Reported only once the socket listens, so a client that waits for this line can connect.
    if (write(report, "ready\n", 6) != 6) _exit(1);
    for (;;) {
      const int client = accept(listener, nullptr, nullptr);
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      // Any complete frame gets the same window value, without a look at what it asks. A client
      // that refuses the answer must therefore do so because of who sent it.
      if (peer::ReceiveFrame(client, deadline)) peer::SendFrame(client, peer::EncodeReply(0x1234), deadline);
      close(client);
    }
  });
}

TEST_F(InstancePeerTest, AServerOfAnotherUserIsNotBelieved) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  {
    // The same server under this process's own user is believed, so the null result further down
    // comes from the user id alone. The block ends this child's lifetime before the second server
    // starts.
    Child same_user = ClaimingServer(runtime_.Path(), 0);
    ASSERT_EQ(same_user.ReadLine(), "ready");
    EXPECT_NE(FindWindowW(kClass, nullptr), nullptr);
  }
  // Keeps anything the model may hold from the first search out of the second.
  win32model::Reset();
  Child other_user = ClaimingServer(runtime_.Path(), kNobody);
  ASSERT_EQ(other_user.ReadLine(), "ready");
  EXPECT_EQ(FindWindowW(kClass, nullptr), nullptr);
}

TEST_F(InstancePeerTest, AForkedChildThatExitsLeavesTheServerAlone) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.lpszClassName = kClass;
  ASSERT_NE(RegisterClassW(&window_class), 0);
  ASSERT_NE(
      CreateWindowExW(0, kClass, L"Here", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  // Creating a top-level window made this process a server: its socket is now in the folder.
  const auto sockets = Sockets();
  ASSERT_EQ(sockets.size(), 1u);
  // A forked copy that stops serving (by its exit handlers or, here, a reset) must not stop ours.
  ASSERT_EQ(servicestest::RunInChild([] {
              // Works on the child's copy of the model, which still names the parent's socket.
              win32model::Reset();
              return 0;
            }),
            0);
  EXPECT_EQ(Sockets(), sockets);
  Child asker = Asker(runtime_.Path(), sockets[0], /*as_nobody=*/false);
  // The file alone would not prove that anyone listens behind it, so a real request follows. The
  // answer comes from this process, hence the pumping.
  EXPECT_EQ(PumpUntilReport(asker), "answered");
}

// A request about the window `window` of the serving process.
peer::Request About(peer::Op op, std::uint64_t window, std::int32_t command = 0, std::string token = {},
                    std::uint64_t tag = 0, win32services::Bytes data = {}) {
  // Fields that the given operation does not use keep their defaults, so one helper serves every
  // request about an existing window.
  peer::Request request;
  request.op = op;
  request.window = window;
  request.command = command;
  request.activation_token = std::move(token);
  request.data_tag = tag;
  request.data = std::move(data);
  return request;
}

// The title stays unset, so any title matches, and the operation is the default one.
peer::Request FindRequest() {
  peer::Request request;
  request.class_name = kClass;
  return request;
}

// This process's windows as the instance service is given them: what it asked of them.
class FakeWindows final : public win32model::detail::LocalWindows {
 public:
  // The one handle that counts as a top-level window. It is const and not constexpr because a cast
  // from integer to pointer is no constant expression.
  static inline const HWND kTop = reinterpret_cast<HWND>(std::uintptr_t{0x4000});

  HWND FindTopLevel(LPCWSTR class_name, LPCWSTR) override {
    // Returns the window for any class but logs a wrong one as "find other", so a class name
    // damaged on the way shows in the log.
    calls.push_back(class_name && std::wstring(class_name) == kClass ? "find" : "find other");
    return kTop;
  }
  // Leaves no entry in `calls`, so a request turned away by this check is expected with an empty
  // list.
  bool IsTopLevel(HWND hwnd) override { return hwnd == kTop; }
  BOOL Show(HWND, int command) override {
    calls.push_back("show " + std::to_string(command));
    return TRUE;
  }
  BOOL BringToFront(HWND, std::string_view activation_token) override {
    // The token is added only when there is one: "front" without, "front jeton" with.
    calls.push_back("front" + (activation_token.empty() ? std::string() : " " + std::string(activation_token)));
    return TRUE;
  }
  BOOL IsIconic(HWND) override {
    calls.push_back("iconic");
    return TRUE;
  }
  LRESULT CopyData(HWND, ULONG_PTR tag, std::span<const std::uint8_t> data) override {
    calls.push_back("copy " + std::to_string(tag) + " " + std::to_string(data.size()));
    // The size becomes the answer, so a reply of 3 shows both that three bytes arrived and that
    // the result travelled back.
    return static_cast<LRESULT>(data.size());
  }
  HWND NewHandle() override { return nullptr; }

  std::vector<std::string> calls;
};

TEST_F(InstancePeerTest, RequestsReachOnlyTheTopLevelWindowsTheServiceWasGiven) {
  FakeWindows windows;
  // Declared after `windows`, which it refers to, so it is destroyed first.
  const auto service = win32model::detail::MakeInstanceService(windows);
  service->Serve();
  const auto sockets = Sockets();
  ASSERT_EQ(sockets.size(), 1u);

  const std::uint64_t top = reinterpret_cast<std::uintptr_t>(FakeWindows::kTop);
  struct Case {
    const char* what;
    peer::Request request;
    std::int64_t reply;
    std::vector<std::string> calls;
  };
  // SW_RESTORE is 9, hence "show 9". Commands 99 and -1, the handle top + 4 and the handle 0 must
  // be answered with FALSE and leave the log empty: they are stopped before any window function
  // but IsTopLevel is called.
  const Case cases[] = {
      {"find", FindRequest(), static_cast<std::int64_t>(top), {"find"}},
      {"restore", About(peer::Op::kShow, top, SW_RESTORE), TRUE, {"show 9"}},
      {"unknown command", About(peer::Op::kShow, top, 99), FALSE, {}},
      {"negative command", About(peer::Op::kShow, top, -1), FALSE, {}},
      {"not a top-level window", About(peer::Op::kShow, top + 4, SW_RESTORE), FALSE, {}},
      {"no window", About(peer::Op::kSetForeground, 0, 0), FALSE, {}},
      {"raise", About(peer::Op::kSetForeground, top, 0), TRUE, {"front"}},
      {"iconic", About(peer::Op::kIsIconic, top, 0), TRUE, {"iconic"}},
      {"raise with a token", About(peer::Op::kSetForeground, top, 0, "jeton"), TRUE, {"front jeton"}},
      {"copy data", About(peer::Op::kCopyData, top, 0, "", 7, {1, 2, 3}), 3, {"copy 7 3"}},
      {"copy data to no window", About(peer::Op::kCopyData, 0, 0, "", 7, {1}), FALSE, {}},
  };
  for (const Case& c : cases) {
    windows.calls.clear();
    // The client has to be another process, because this thread does the serving. Its chdir also
    // leaves the current folder of the test alone.
    Child asker([&](int report) {
      bool connected = false;
      const auto reply = chdir(runtime_.Path().c_str()) == 0 ? AskOnce(sockets[0], c.request, connected) : std::nullopt;
      // "none" stands for no reply at all and differs from "0", so a refused request is still
      // expected to be answered.
      const std::string line = (reply ? std::to_string(*reply) : std::string("none")) + "\n";
      if (write(report, line.data(), line.size()) < 0) _exit(1);
    });
    EXPECT_EQ(PumpUntilReport(asker), std::to_string(c.reply)) << c.what;
    EXPECT_EQ(windows.calls, c.calls) << c.what;
  }
  service->Reset();
  EXPECT_EQ(Sockets(), std::vector<std::string>{});
}

TEST(PeerProtocol, RequestsRoundTripAndMalformedOnesAreRefused) {
  peer::Request find;
  find.class_name = kClass;
  find.title = L"Quenlore Tesse";
  const auto decoded = peer::DecodeRequest(peer::EncodeRequest(find));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->class_name, find.class_name);
  EXPECT_EQ(decoded->title, find.title);

  // The handle needs more than 32 bits, so a narrower field would lose part of it.
  const peer::Request show = About(peer::Op::kShow, 0x1234567890ull, SW_RESTORE);
  const auto shown = peer::DecodeRequest(peer::EncodeRequest(show));
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->window, show.window);
  EXPECT_EQ(shown->command, SW_RESTORE);

  auto find_bytes = peer::EncodeRequest(find);
  auto too_long = find_bytes;
  // Byte 0 is the operation and byte 1 tells whether a class name follows, so its length begins at
  // byte 2.
  too_long[2] = 0xFF;  // the class name's length
  // Numbers are written low byte first and a window takes eight bytes. The "show" entry thus ends
  // after operation and window, just where the command should begin. The last entry has operation
  // 5, window 1, tag 7 and a size of 4, but only one byte of data.
  const std::vector<std::pair<const char*, win32services::Bytes>> malformed = {
      {"empty", {}},
      {"unknown op", {9}},
      {"op zero", {0}},
      {"cut short", {find_bytes.begin(), find_bytes.end() - 1}},
      {"trailing byte",
       [&] {
         auto b = find_bytes;
         b.push_back(0);
         return b;
       }()},
      {"length beyond the payload", too_long},
      {"presence flag not 0 or 1", {1, 2}},
      {"show without command", {2, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"raise without its token's size", {3, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"copy data cut short", {5, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1}},
  };
  // A line break, bytes outside ASCII and a length one above the limit: each must be caught by the
  // decoder, the side that receives the token.
  for (const std::string& token :
       {std::string("a\nb"), std::string("\xff\xfe"), std::string(peer::kMaxTokenBytes + 1, 'a')}) {
    const peer::Request raise = About(peer::Op::kSetForeground, 1, 0, token);
    EXPECT_FALSE(peer::DecodeRequest(peer::EncodeRequest(raise)).has_value()) << "token of " << token.size();
  }
  for (const auto& [name, bytes] : malformed) EXPECT_FALSE(peer::DecodeRequest(bytes).has_value()) << name;
}

TEST(PeerProtocol, OversizedFramesAreRefusedBeforeReading) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // A frame starts with its size in four bytes; low byte first this is 0x7FFFFFFF, far above
  // kMaxFrame. No payload follows, so the size alone has to be enough for the refusal.
  const std::uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_EQ(write(ends[0], huge, sizeof huge), 4);
  EXPECT_FALSE(peer::ReceiveFrame(ends[1], std::chrono::steady_clock::now() + 1s).has_value());
  // The sender keeps to the same limit: one byte more and nothing may go out.
  const win32services::Bytes payload(peer::kMaxFrame + 1);
  EXPECT_FALSE(peer::SendFrame(ends[0], payload, std::chrono::steady_clock::now() + 1s));
  close(ends[0]);
  close(ends[1]);
}

}  // namespace

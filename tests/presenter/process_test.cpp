// The real program in its own processes under the test's X server: the window manager's close request
// ends it with its placement stored, and a second start hands over to the first one and ends.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win32/win32.h"
#include "window_placement.h"
#include "xvfb_display.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Generous: a sanitizer build starts slowly, and a hung program must still end the test.
constexpr milliseconds kLimit{30000};

int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A process of the program. One left running by a failed test is killed and reaped.
class Program {
 public:
  Program() {
    char* argv[] = {const_cast<char*>(QT_PROGRAM), nullptr};
    if (posix_spawn(&pid_, QT_PROGRAM, nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return;
    }
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0 && pidfd_ >= 0; }
  pid_t pid() const { return pid_; }
  // Readable once the process has ended.
  int pidfd() const { return pidfd_; }

  // The exit code, or nothing while it runs past `limit` or when a signal ended it.
  std::optional<int> Exit(milliseconds limit) {
    pollfd ended{pidfd_, POLLIN, 0};
    if (pid_ <= 0 || poll(&ended, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// A client connection of our own, to look at the program's windows as a window manager would.
class XClient {
 public:
  XClient() : display_(XOpenDisplay(nullptr)) {
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~XClient() {
    if (display_) XCloseDisplay(display_);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }

  // The program's top-level window once it is viewable; nothing when the program ends first or the
  // time runs out. Waits on the server's and the process's events.
  std::optional<Window> WaitForWindowOf(const Program& program) {
    const auto end = Clock::now() + kLimit;
    for (;;) {
      if (std::optional<Window> found = ViewableWindowOf(program.pid())) return found;
      // The window may show before its properties are all set, with no event left to wake us: look again
      // at least every 100 ms.
      pollfd events[] = {{ConnectionNumber(display_), POLLIN, 0}, {program.pidfd(), POLLIN, 0}};
      const int left = MillisecondsLeft(end);
      if (left <= 0 || poll(events, 2, std::min(left, 100)) < 0 || (events[1].revents & POLLIN)) return std::nullopt;
      while (XPending(display_) > 0) {
        XEvent ignored;
        XNextEvent(display_, &ignored);
      }
    }
  }

  // Where the top-level window is on the screen: without a window manager, its own position.
  XPoint Origin(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return XPoint{static_cast<short>(attributes.x), static_cast<short>(attributes.y)};
  }

  // What the user does by dragging the window.
  void Move(Window window, XPoint to) {
    XMoveWindow(display_, window, to.x, to.y);
    XFlush(display_);
  }

  // What the window manager sends when the user clicks the close button.
  void RequestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  std::optional<Window> ViewableWindowOf(pid_t pid) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (PidOf(children[i]) == pid && XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found;
  }

  std::optional<pid_t> PidOf(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  Display* display_;
};

// A user of our own: private configuration and runtime folders, and no web view runtime, so the program
// shows its missing-component screen.
class ProgramProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (presenter_test::XvfbDisplay().empty()) GTEST_SKIP() << "Xvfb is not available";
    std::string pattern = (fs::temp_directory_path() / "quenlore-process-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    for (const char* folder : {"config", "runtime"}) {
      fs::create_directory(home_ / folder);
      fs::permissions(home_ / folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    setenv("QUENLORE_WEBVIEW_RUNTIME", (home_ / "no-runtime.so").c_str(), 1);
    unsetenv("QUENLORE_HEADLESS");
  }

  void TearDown() override {
    if (home_.empty()) return;
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // The placement the program stored, read as the program reads it.
  static std::optional<WINDOWPLACEMENT> StoredPlacement() {
    placement::EncodedPlacement stored{};
    DWORD size = placement::kEncodedSize;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quenlore Tesse", L"Fenetre", RRF_RT_REG_BINARY, nullptr,
                     stored.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return placement::Decode(stored.data(), size);
  }

  fs::path home_;
};

TEST_F(ProgramProcessTest, SecondStartEndsAndTheClosedWindowComesBackWhereItWas) {
  XClient x;
  ASSERT_TRUE(x.connected());
  Program first;
  ASSERT_TRUE(first.started());
  const std::optional<Window> window = x.WaitForWindowOf(first);
  ASSERT_TRUE(window) << "the program's window never showed";

  Program second;
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Exit(kLimit), 0);
  EXPECT_EQ(first.Exit(milliseconds(0)), std::nullopt) << "the first instance must go on running";

  // Away from where any start puts it: the server delivers the move before the close request.
  EXPECT_EQ(StoredPlacement(), std::nullopt) << "nothing is stored before the window closes";
  const XPoint moved{213, 171};
  x.Move(*window, moved);
  x.RequestClose(*window);
  EXPECT_EQ(first.Exit(kLimit), 0);

  const std::optional<WINDOWPLACEMENT> stored = StoredPlacement();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  const RECT& normal = stored->rcNormalPosition;
  EXPECT_LT(normal.left, normal.right);
  EXPECT_LT(normal.top, normal.bottom);

  Program next;
  ASSERT_TRUE(next.started());
  const std::optional<Window> again = x.WaitForWindowOf(next);
  ASSERT_TRUE(again);
  const XPoint origin = x.Origin(*again);
  EXPECT_EQ(origin.x, moved.x);
  EXPECT_EQ(origin.y, moved.y);
  x.RequestClose(*again);
  EXPECT_EQ(next.Exit(kLimit), 0);
}

}  // namespace

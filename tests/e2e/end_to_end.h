// What the end-to-end tests share: a user of their own, the demo service, the program started on one of
// its pages, and the X server the test looks through, with a window manager where the test wants one.
#pragma once

#include <sys/types.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/desktop_user.h"
#include "support/temp_folder.h"
#include "support/window_manager.h"
#include "support/x_client.h"
#include "support/xvfb_display.h"

namespace e2e_test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::ChildProcess;
using test_support::XClient;
using test_support::XWindow;

// Generous: a sanitizer build and a web engine start slowly; a hung program still ends the test.
constexpr milliseconds kLimit{60000};
constexpr char kProductTitle[] = "Quenlore Tesse";
constexpr std::uint32_t kNoticePage = 0xF7F5F2;  // the notice screens' background
constexpr std::uint32_t kPageWhite = 0xFFFFFF;   // the demo pages' body

// The processes below `pid` whose name starts with `name`.
std::vector<pid_t> DescendantsNamed(pid_t pid, const std::string& name);

// The demo service on `port`, once it listens.
std::unique_ptr<ChildProcess> DemoService(int port);

// The administrator's policy file, in the folder this build's program reads, for as long as it lives.
// Only a build that takes the running user's files there for root's can have one.
class PolicyFile {
 public:
  static constexpr bool kPossible = QT_POLICY_TRUSTS_USER;
  explicit PolicyFile(const std::string& json);
  ~PolicyFile();
  PolicyFile(const PolicyFile&) = delete;
  PolicyFile& operator=(const PolicyFile&) = delete;
};

// The program with a user of our own (home, configuration, data, cache and runtime folders), the demo
// service on a free port, and an opener that records what the program hands to the desktop; the desktop
// is the derived fixture's.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::UsePrivateHome(home_.path());
    unsetenv("QUENLORE_WEBVIEW_RUNTIME");
    unsetenv("QUENLORE_HEADLESS");
    // Pixels of the screens are looked at: their texts lie the same on every machine, in the bundled font.
    setenv("QUENLORE_BUNDLED_FONTS", "1", 1);
    const fs::path opener = home_.path() / "opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home_.path() / "opened").string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("QUENLORE_OPENER", opener.c_str(), 1);
    port_ = test_support::FreeLoopbackPort();
    StartService();
  }

  void StartService() { service_ = StartDemoService(port_); }

  std::unique_ptr<ChildProcess> StartDemoService(int port) { return DemoService(port); }

  void StopService() { service_->Stop(SIGTERM); }

  std::string Address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::unique_ptr<ChildProcess> StartProgram(const std::string& path) {
    auto program = std::make_unique<ChildProcess>(std::vector<std::string>{QT_PROGRAM, "--adresse=" + Address(path)});
    EXPECT_TRUE(program->started());
    return program;
  }

  std::vector<std::string> Opened() const {
    std::ifstream file(home_.path() / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  test_support::TempFolder home_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> service_;
};

// The program under the test's X server, which the test looks through and drives.
class EndToEndTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!has_display_) GTEST_SKIP() << "Xvfb is not available";
    ProgramTest::SetUp();
    ASSERT_TRUE(x_.connected());
  }

  // Puts a window manager (openbox) on the screen for the rest of the test: frames, placement and full
  // screen as a user's desktop makes them.
  void ManageWindows() {
    window_manager_ = std::make_unique<test_support::WindowManager>(x_, kLimit);
    ASSERT_TRUE(window_manager_->running()) << "openbox never managed the screen";
  }

  // The program's window once its first frame shows.
  XWindow WindowOf(const ChildProcess& program) {
    const std::optional<XWindow> window = x_.WaitForWindowOf(program, kLimit);
    EXPECT_TRUE(window) << "the program's window never showed";
    return window.value_or(0);
  }

  bool WaitForTitle(XWindow window, const std::string& title) {
    return x_.WaitUntil([&] { return x_.Title(window) == title; }, kLimit);
  }

  // The page's title may come while the opening still covers the page: the site shows once the page's
  // body is what the window shows.
  bool WaitForSite(XWindow window, const std::string& title) {
    return x_.WaitUntil([&] { return x_.Title(window) == title && Centre(window) == kPageWhite; }, kLimit);
  }

  // Waits while answering the session's buses, whose messages come through GLib's main context.
  bool WaitAnswering(const std::function<bool()>& done) {
    return x_.WaitUntil(
        [&] {
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
          return done();
        },
        kLimit);
  }

  std::uint32_t Centre(XWindow window) {
    const test_support::XGeometry g = x_.Geometry(window);
    return x_.Pixel(window, g.width / 2, g.height / 2);
  }

  void ClickCentre(XWindow window) {
    const test_support::XGeometry g = x_.Geometry(window);
    x_.Click(window, g.width / 2, g.height / 2);
  }

  void Close(ChildProcess& program, XWindow window) {
    x_.RequestClose(window);
    EXPECT_EQ(program.Exit(kLimit), 0);
  }

  // Before the client below: it connects to the display this starts.
  const bool has_display_ = !test_support::XvfbDisplay().empty();
  XClient x_;
  // After the client, which it drives.
  std::unique_ptr<test_support::WindowManager> window_manager_;
};

}  // namespace e2e_test

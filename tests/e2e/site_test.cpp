// The whole program with its real web view against the demo service, under the test's X server: what a
// user sees and does, from the opening to the site, links, an outage, a crash of the web engine, full
// screen, a missing runtime and a restart.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/desktop_user.h"
#include "support/temp_folder.h"
#include "support/x_client.h"
#include "xvfb_display.h"

#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::ChildProcess;
using test_support::XClient;
using test_support::XWindow;

// Generous: a sanitizer build and a web engine start slowly; a hung program still ends the test.
constexpr milliseconds kLimit{60000};
constexpr char kProductTitle[] = "Quenlore Tesse";
constexpr std::uint32_t kNoticePage = 0xF7F5F2;  // the notice screens' background
constexpr std::uint32_t kSiteTop = 0x1F4E79;      // the top band of /essais/accueil
constexpr std::uint32_t kPageWhite = 0xFFFFFF;    // the demo pages' body
constexpr int kRetrySeconds = 6;

// The processes below `pid` whose name starts with `name`.
std::vector<pid_t> DescendantsNamed(pid_t pid, const std::string& name) {
  std::vector<pid_t> found = test_support::DescendantsOf(pid);
  std::erase_if(found, [&](pid_t process) {
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::string command;
    std::getline(comm, command);
    return command.rfind(name, 0) != 0;
  });
  return found;
}

// A user of our own (home, configuration, data, cache and runtime folders), the demo service on a
// free port, and an opener that records what the program hands to the desktop.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_display_) GTEST_SKIP() << "Xvfb is not available";
    test_support::UsePrivateHome(home_.path());
    unsetenv("QUENLORE_WEBVIEW_RUNTIME");
    unsetenv("QUENLORE_HEADLESS");
    const fs::path opener = home_.path() / "opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home_.path() / "opened").string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("QUENLORE_OPENER", opener.c_str(), 1);
    port_ = test_support::FreeLoopbackPort();
    StartService();
    ASSERT_TRUE(x_.connected());
  }

  void StartService() {
    service_ = std::make_unique<ChildProcess>(std::vector<std::string>{QT_DEMO_SERVER, "--port", std::to_string(port_)});
    ASSERT_TRUE(service_->started());
    ASSERT_TRUE(x_.WaitUntil([&] { return test_support::LoopbackAccepts(port_); }, kLimit)) << "the demo service never listened";
  }

  void StopService() { service_->Stop(SIGTERM); }

  std::string Address(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::unique_ptr<ChildProcess> StartProgram(const std::string& path) {
    auto program =
        std::make_unique<ChildProcess>(std::vector<std::string>{QT_PROGRAM, "--adresse=" + Address(path)});
    EXPECT_TRUE(program->started());
    return program;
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

  std::uint32_t Centre(XWindow window) {
    const test_support::XGeometry g = x_.Geometry(window);
    return x_.Pixel(window, g.width / 2, g.height / 2);
  }

  void ClickCentre(XWindow window) {
    const test_support::XGeometry g = x_.Geometry(window);
    x_.Click(window, g.width / 2, g.height / 2);
  }

  std::vector<std::string> Opened() const {
    std::ifstream file(home_.path() / "opened");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  void Close(ChildProcess& program, XWindow window) {
    x_.RequestClose(window);
    EXPECT_EQ(program.Exit(kLimit), 0);
  }

  // Before the client below: it connects to the display this starts.
  const bool has_display_ = !presenter_test::XvfbDisplay().empty();
  test_support::TempFolder home_;
  XClient x_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> service_;
};

TEST_F(EndToEndTest, OpeningThenTheSiteWithItsTitleAndTopColourAndInSiteLinksLoadInPlace) {
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  EXPECT_EQ(x_.Title(window), kProductTitle) << "the opening shows first";

  ASSERT_TRUE(WaitForSite(window, "Essai"));
  const test_support::XGeometry g = x_.Geometry(window);
  EXPECT_TRUE(x_.WaitUntil([&] { return x_.Pixel(window, g.width / 4, 8) == kSiteTop; }, kLimit))
      << "the header bar takes the page's top colour";

  ClickCentre(window);
  EXPECT_TRUE(WaitForTitle(window, "Suite"));
  EXPECT_EQ(x_.ViewableWindowsOf(program->pid()).size(), 1u);
  EXPECT_TRUE(Opened().empty());
  Close(*program, window);
}

struct OutsideLink {
  const char* page;
  const char* title;
  const char* handed_over;
};

class OutsideLinkTest : public EndToEndTest, public ::testing::WithParamInterface<OutsideLink> {};

TEST_P(OutsideLinkTest, IsCancelledAndHandedToTheDesktop) {
  auto program = StartProgram(GetParam().page);
  const XWindow window = WindowOf(*program);
  const std::string title = GetParam().title;
  ASSERT_TRUE(WaitForSite(window, title));
  ClickCentre(window);
  EXPECT_TRUE(x_.WaitUntil([&] { return !Opened().empty(); }, kLimit));
  EXPECT_EQ(Opened(), std::vector<std::string>{GetParam().handed_over});
  EXPECT_EQ(x_.Title(window), title) << "the page stays";
  Close(*program, window);
}

INSTANTIATE_TEST_SUITE_P(Links, OutsideLinkTest,
                         ::testing::Values(OutsideLink{"/essais/dehors", "Dehors", "https://example.org/"},
                                           OutsideLink{"/essais/courriel", "Courriel", "mailto:contact@example.org"},
                                           OutsideLink{"/essais/telephone", "Téléphone", "tel:+33123456789"}),
                         [](const ::testing::TestParamInfo<OutsideLink>& info) {
                           return std::string(info.param.page).substr(std::string("/essais/").size());
                         });

TEST_F(EndToEndTest, ANewWindowLinkToTheSiteLoadsInTheSameView) {
  auto program = StartProgram("/essais/fenetre");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Fenêtre"));
  ClickCentre(window);
  EXPECT_TRUE(WaitForTitle(window, "Suite"));
  EXPECT_EQ(x_.ViewableWindowsOf(program->pid()).size(), 1u) << "no second window";
  EXPECT_TRUE(Opened().empty());
  Close(*program, window);
}

TEST_F(EndToEndTest, AnOutageShowsTheOfflineScreenAndTheSiteComesBackByItself) {
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Essai"));

  StopService();
  ClickCentre(window);
  ASSERT_TRUE(x_.WaitUntil([&] { return Centre(window) == kNoticePage; }, kLimit)) << "no offline screen";

  StartService();
  const auto back = std::chrono::steady_clock::now();
  EXPECT_TRUE(x_.WaitUntil(
      [&] { return Centre(window) != kNoticePage && (x_.Title(window) == "Suite" || x_.Title(window) == "Essai"); },
      kLimit));
  EXPECT_LE(std::chrono::steady_clock::now() - back, std::chrono::seconds(kRetrySeconds + 10))
      << "the retries come every " << kRetrySeconds << " s";
  Close(*program, window);
}

TEST_F(EndToEndTest, AKilledWebProcessReloadsThePage) {
  auto program = StartProgram("/essais/compteur");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Chargement 1"));
  const std::vector<pid_t> web = DescendantsNamed(program->pid(), "WebKitWebProces");
  ASSERT_FALSE(web.empty()) << "no web process found";
  for (pid_t pid : web) kill(pid, SIGKILL);
  EXPECT_TRUE(WaitForTitle(window, "Chargement 2"));
  Close(*program, window);
}

TEST_F(EndToEndTest, F11EntersAndLeavesFullScreen) {
  auto program = StartProgram("/essais/suite");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Suite"));
  const test_support::XGeometry before = x_.Geometry(window);
  x_.MovePointer(window, before.width / 2, before.height / 2);

  x_.PressKey(XK_F11);
  EXPECT_TRUE(x_.WaitUntil(
      [&] {
        const test_support::XGeometry g = x_.Geometry(window);
        return g.x == 0 && g.y == 0 && g.width == 1600 && g.height == 1000;
      },
      kLimit))
      << "the window covers the screen";

  x_.PressKey(XK_F11);
  EXPECT_TRUE(x_.WaitUntil(
      [&] {
        const test_support::XGeometry g = x_.Geometry(window);
        return g.x == before.x && g.y == before.y && g.width == before.width && g.height == before.height;
      },
      kLimit))
      << "the window comes back where it was";
  Close(*program, window);
}

TEST_F(EndToEndTest, WithoutTheRuntimeTheMissingComponentScreenShows) {
  setenv("QUENLORE_WEBVIEW_RUNTIME", (home_.path() / "absent.so").c_str(), 1);
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  EXPECT_TRUE(x_.WaitUntil([&] { return Centre(window) == kNoticePage; }, kLimit));
  EXPECT_EQ(x_.Title(window), kProductTitle);
  EXPECT_TRUE(DescendantsNamed(program->pid(), "WebKit").empty());
  Close(*program, window);
}

TEST_F(EndToEndTest, ACookieSetByThePageSurvivesARestart) {
  {
    auto program = StartProgram("/essais/biscuit");
    const XWindow window = WindowOf(*program);
    ASSERT_TRUE(WaitForSite(window, "Première visite"));
    Close(*program, window);
  }
  auto program = StartProgram("/essais/biscuit");
  const XWindow window = WindowOf(*program);
  EXPECT_TRUE(WaitForTitle(window, "Déjà venu"));
  Close(*program, window);
}

}  // namespace

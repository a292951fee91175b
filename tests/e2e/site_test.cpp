// The whole program with its real web view against the demo service, under the test's X server: what a
// user sees and does, from the opening to the site, links, an outage, a crash of the web engine, full
// screen, a missing runtime, a restart, the zoom kept, and no GL driver in the program's process without a GPU.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "software_gl.h"

#include <X11/keysym.h>

namespace {

using namespace e2e_test;

constexpr std::uint32_t kSiteTop = 0x1F4E79;  // the top band of /essais/accueil
// With ten seconds of margin added, this bounds the site's return after an outage: 16 seconds in
// all.
constexpr int kRetrySeconds = 6;

TEST_F(EndToEndTest, OpeningThenTheSiteWithItsTitleAndTopColourAndInSiteLinksLoadInPlace) {
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  // Read once, without waiting: when the site has loaded, the page's own title takes this one's
  // place.
  EXPECT_EQ(x_.Title(window), kProductTitle) << "the opening shows first";

  ASSERT_TRUE(WaitForSite(window, "Essai"));
  const test_support::XGeometry g = x_.Geometry(window);
  // Sampled 8 pixels below the window's top, in the header bar, and polled because the colour
  // comes from the loaded page.
  EXPECT_TRUE(x_.WaitUntil([&] { return x_.Pixel(window, g.width / 4, 8) == kSiteTop; }, kLimit))
      << "the header bar takes the page's top colour";

  ClickCentre(window);
  EXPECT_TRUE(WaitForTitle(window, "Suite"));
  EXPECT_EQ(x_.ViewableWindowsOf(program->pid()).size(), 1u);
  EXPECT_TRUE(Opened().empty());
  Close(*program, window);
}

// The GL drivers mapped into process `pid`: Mesa's rasterisers and drivers, LLVM with them.
std::vector<std::string> GlDriversOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    // The mapped file's path ends the line, so "... 1234 /usr/lib/libLLVM.so" yields
    // "/usr/lib/libLLVM.so"; a mapping without a file yields a text that matches no driver.
    const std::string file = line.substr(line.find_last_of(' ') + 1);
    const bool driver = file.find("_dri.so") != std::string::npos || file.find("libgallium") != std::string::npos ||
                        file.find("libEGL_mesa") != std::string::npos ||
                        file.find("libGLX_mesa") != std::string::npos || file.find("libLLVM") != std::string::npos;
    // One library is mapped in several segments, each with a line of its own; the search keeps it
    // to one entry.
    if (driver && std::find(found.begin(), found.end(), file) == found.end()) found.push_back(file);
  }
  return found;
}

TEST_F(EndToEndTest, WithoutAGpuTheProgramsOwnProcessLoadsNoGlDriver) {
  if (software_gl::HasHardwareRendering()) GTEST_SKIP() << "a GPU draws here";
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  // The site must show before the mappings are read, or a driver loaded on the way to the page
  // would be missed. Only the program's own pid is looked at, so drivers in its child processes do
  // not count.
  ASSERT_TRUE(WaitForSite(window, "Essai")) << "the web engine's processes keep their GL";
  EXPECT_EQ(GlDriversOf(program->pid()), std::vector<std::string>{});
  Close(*program, window);
}

// One link that leads away from the site: the page that carries it at its centre, the title that
// tells the page has loaded, and the exact address the desktop must receive.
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
  // Waits for anything at all and compares afterwards, so a wrong address appears in the failure's
  // text instead of ending as a plain timeout.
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
                           // Drops the eight characters of "/essais/", so "/essais/dehors" names
                           // its test "dehors": GoogleTest wants only letters, digits and
                           // underscores there.
                           return std::string(info.param.page).substr(std::string("/essais/").size());
                         });

TEST_F(EndToEndTest, ANewWindowLinkToTheSiteLoadsInTheSameView) {
  auto program = StartProgram("/essais/fenetre");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Fenêtre"));
  ClickCentre(window);
  // The title is read from the window that held the link, so the new page must have loaded there;
  // the count below then excludes a second one.
  EXPECT_TRUE(WaitForTitle(window, "Suite"));
  EXPECT_EQ(x_.ViewableWindowsOf(program->pid()).size(), 1u) << "no second window";
  EXPECT_TRUE(Opened().empty());
  Close(*program, window);
}

TEST_F(EndToEndTest, AnOutageShowsTheOfflineScreenAndTheSiteComesBackByItself) {
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Essai"));

  // The service stops before the click, so the page the link asks for cannot load and the offline
  // screen has to take its place.
  StopService();
  ClickCentre(window);
  ASSERT_TRUE(x_.WaitUntil([&] { return Centre(window) == kNoticePage; }, kLimit)) << "no offline screen";

  StartService();
  // The clock starts once StartService has returned, so the time that call takes is not counted
  // against the retries.
  const auto back = std::chrono::steady_clock::now();
  // Either title passes: the page that the click asked for, or the one that was showing before it.
  // The colour must change as well, since a title alone would not tell that the offline screen has
  // gone.
  EXPECT_TRUE(x_.WaitUntil(
      [&] { return Centre(window) != kNoticePage && (x_.Title(window) == "Suite" || x_.Title(window) == "Essai"); },
      kLimit));
  EXPECT_LE(std::chrono::steady_clock::now() - back, std::chrono::seconds(kRetrySeconds + 10))
      << "the retries come every " << kRetrySeconds << " s";
  Close(*program, window);
}

// As the kernel names it, "mnt:[4026531841]".
std::string NamespaceOf(pid_t pid, const std::string& kind) {
  std::error_code error;
  // With the error code passed in, a link that cannot be read gives an empty string instead of an
  // exception.
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error).string();
}

// The web process runs in WebKit's sandbox, with a mount and pid namespace of its own; a killed one is
// replaced, sandboxed too.
TEST_F(EndToEndTest, TheSandboxedWebProcessKilledReloadsThePage) {
  auto program = StartProgram("/essais/compteur");
  const XWindow window = WindowOf(*program);
  // The number in the title counts the page's loads, so "Chargement 2" after the kill stands for a
  // reload.
  ASSERT_TRUE(WaitForSite(window, "Chargement 1"));
  // The kernel keeps 15 characters of a process name, so the 16 of "WebKitWebProcess" lose their
  // last.
  const std::vector<pid_t> web = DescendantsNamed(program->pid(), "WebKitWebProces");
  ASSERT_FALSE(web.empty()) << "no web process found";
  // Compared before the kill, because the entries under /proc go away with their process.
  for (const pid_t pid : web) {
    for (const char* kind : {"mnt", "pid"}) {
      EXPECT_NE(NamespaceOf(pid, kind), NamespaceOf(program->pid(), kind)) << kind;
    }
  }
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
        // The test's screen measures 1600 by 1000, so a window with these bounds leaves none of it
        // uncovered.
        return g.x == 0 && g.y == 0 && g.width == 1600 && g.height == 1000;
      },
      kLimit))
      << "the window covers the screen";

  x_.PressKey(XK_F11);
  EXPECT_TRUE(x_.WaitUntil(
      [&] {
        const test_support::XGeometry g = x_.Geometry(window);
        // Position and size must both match: a window of the right size in another place has not
        // come back.
        return g.x == before.x && g.y == before.y && g.width == before.width && g.height == before.height;
      },
      kLimit))
      << "the window comes back where it was";
  Close(*program, window);
}

TEST_F(EndToEndTest, WithoutTheRuntimeTheMissingComponentScreenShows) {
  // Set before the start, because a child process gets its environment when it is launched. The
  // path names a file that this test does not create.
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
    // This run has to be over before the next start: a start beside a running program hands over
    // to its window and ends, and would show nothing about what was kept on disk.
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

// The width of the zoom page in CSS pixels, from its title; 0 before it says.
int ZoomPageWidth(XClient& x, XWindow window) {
  const std::string title = x.Title(window);
  constexpr std::string_view kPrefix = "Largeur ";
  // "Largeur 1250" gives 1250: the prefix is skipped and the digits after it are read. Another
  // title, such as the opening's, gives 0.
  return title.starts_with(kPrefix) ? std::atoi(title.c_str() + kPrefix.size()) : 0;
}

TEST_F(EndToEndTest, TheZoomChosenForTheSiteComesBackAtTheNextStart) {
  // Declared outside the block, as it carries the first run's result over to the second.
  int zoomed_width = 0;
  {
    auto program = StartProgram("/essais/zoom");
    const XWindow window = WindowOf(*program);
    // Two signs together: the title has given a width, and the centre has the page's white in
    // place of the opening.
    ASSERT_TRUE(x_.WaitUntil([&] { return ZoomPageWidth(x_, window) > 0 && Centre(window) == kPageWhite; }, kLimit));
    const int width = ZoomPageWidth(x_, window);
    x_.PressKey(XK_minus, XK_Control_L);
    // Zooming out makes the width grow, since more CSS pixels fit in the same window: 1000 at full
    // size become 1250 at 80 %.
    ASSERT_TRUE(x_.WaitUntil([&] { return ZoomPageWidth(x_, window) > width; }, kLimit)) << "Ctrl+- did not zoom out";
    zoomed_width = ZoomPageWidth(x_, window);
    Close(*program, window);
  }
  auto program = StartProgram("/essais/zoom");
  const XWindow window = WindowOf(*program);
  // No key is pressed in this run, so the zoomed-out width has to come from what the first run
  // kept.
  EXPECT_TRUE(x_.WaitUntil([&] { return ZoomPageWidth(x_, window) == zoomed_width; }, kLimit))
      << "width " << ZoomPageWidth(x_, window) << ", zoomed out it was " << zoomed_width;
  Close(*program, window);
}

}  // namespace

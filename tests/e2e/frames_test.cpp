// The whole program against the demo service: frames of a page load what they load, in place, and
// moves within a page keep the window's title following the page; a page that sends the whole view to
// another site by script still has that address handed to the desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using namespace e2e_test;

constexpr std::uint32_t kMapGreen = 0x00A651;  // the body of /essais/vert
constexpr std::uint32_t kAnyColour = 0x1000000;

struct PageMove {
  const char* page;
  const char* title;        // once the page shows
  const char* title_after;  // once the click's move is done
  std::uint32_t centre;     // what the window shows in its middle then, or kAnyColour
  const char* handed_over;  // path on the other site the desktop is given, or nothing
};

void PrintTo(const PageMove& move, std::ostream* out) { *out << move.page; }

// Two sites: the service the program starts on, and another one on another port.
class PageMoveTest : public EndToEndTest, public ::testing::WithParamInterface<PageMove> {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (IsSkipped()) return;
    other_port_ = test_support::FreeLoopbackPort();
    other_service_ = StartDemoService(other_port_);
  }

  std::string OtherAddress(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(other_port_) + path;
  }

  int other_port_ = 0;
  std::unique_ptr<ChildProcess> other_service_;
};

TEST_P(PageMoveTest, LeavesTheViewOnThePageAndHandsOutOnlyTopLevelAddresses) {
  const PageMove& move = GetParam();
  auto program = StartProgram(std::string(move.page) + "?autre=" + std::to_string(other_port_));
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, move.title));
  ClickCentre(window);

  const std::vector<std::string> handed_over = move.handed_over != nullptr
                                                   ? std::vector<std::string>{OtherAddress(move.handed_over)}
                                                   : std::vector<std::string>{};
  EXPECT_TRUE(x_.WaitUntil(
      [&] {
        return x_.Title(window) == move.title_after && (move.centre == kAnyColour || Centre(window) == move.centre) &&
               Opened().size() == handed_over.size();
      },
      kLimit))
      << "title " << x_.Title(window) << ", centre " << std::hex << Centre(window);
  EXPECT_EQ(Opened(), handed_over);
  EXPECT_EQ(x_.ViewableWindowsOf(program->pid()).size(), 1u);
  Close(*program, window);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageMoveTest,
    ::testing::Values(
        // A map from another site, shown in a frame.
        PageMove{"/essais/cadre", "Cadre", "Carte affichée", kMapGreen, nullptr},
        // Frames with no address of their own: about:blank and srcdoc.
        PageMove{"/essais/cadres-locaux", "Cadres locaux", "Cadres chargés", kMapGreen, nullptr},
        // A fragment, a pushed state and a frame of the site, then a new title.
        PageMove{"/essais/histoire", "Histoire", "Histoire suivie", kAnyColour, nullptr},
        // The page sends the whole view to another site by script: refused, handed out, the page stays.
        PageMove{"/essais/renvoi", "Renvoi", "Renvoi", kAnyColour, "/essais/suite"}),
    [](const ::testing::TestParamInfo<PageMove>& info) {
      std::string name = std::string(info.param.page).substr(std::string("/essais/").size());
      std::erase(name, '-');
      return name;
    });

}  // namespace

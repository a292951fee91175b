// A second start of the program while it runs, under the test's X server: an address of the site opens in
// the running window and the start ends; any other address is refused with a message and the window
// stays as it was; without an address the window only comes forward.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using namespace e2e_test;

struct Ended {
  std::optional<int> code;
  std::string errors;
};

class SecondStartTest : public EndToEndTest {
 protected:
  // Runs a second start with `arguments` to its end: its exit code and what it wrote on its error stream.
  Ended SecondStart(const std::vector<std::string>& arguments) {
    const fs::path errors = home_.path() / "second-start.err";
    std::vector<std::string> argv{"/bin/sh",       "-c",      "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh",
                                  errors.string(), QT_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess second(argv);
    Ended ended{second.Exit(kLimit), {}};
    std::ostringstream text;
    text << std::ifstream(errors).rdbuf();
    ended.errors = text.str();
    return ended;
  }
};

TEST_F(SecondStartTest, AnAddressOfTheSiteOpensInTheRunningWindowAndAnyOtherIsRefused) {
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Essai"));

  // As a desktop entry's %u passes it: the one argument.
  const Ended opened = SecondStart({Address("/essais/suite")});
  EXPECT_EQ(opened.code, 0) << opened.errors;
  EXPECT_TRUE(WaitForTitle(window, "Suite"));

  for (const std::string& outside :
       {std::string("--adresse=https://example.org/"), std::string("file:///etc/passwd")}) {
    const Ended refused = SecondStart({outside});
    EXPECT_EQ(refused.code, 2) << outside;
    EXPECT_NE(refused.errors.find("n'est pas une adresse du site"), std::string::npos) << refused.errors;
    EXPECT_EQ(x_.Title(window), "Suite") << "the window stays where it was";
  }

  const Ended raised = SecondStart({});
  EXPECT_EQ(raised.code, 0);
  EXPECT_EQ(raised.errors, "");
  EXPECT_EQ(x_.Title(window), "Suite");
  EXPECT_EQ(x_.ViewableWindowsOf(program->pid()).size(), 1u);
  EXPECT_TRUE(Opened().empty()) << "nothing was handed to the desktop";
  Close(*program, window);
}

}  // namespace

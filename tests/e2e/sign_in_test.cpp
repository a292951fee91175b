// A sign-in at an identity provider through the whole program: a second demo service stands for the
// provider, whose origin the administrator lists or not.
#include <gtest/gtest.h>

#include <string>

#include "end_to_end.h"

namespace {

using namespace e2e_test;

class SignInTest : public EndToEndTest {
 protected:
  // The skip leaves SetUp at once, so no service is started. The provider gets a port of its own,
  // which makes it an origin distinct from the site's.
  void SetUp() override {
    if (!PolicyFile::kPossible) GTEST_SKIP() << "this build reads the system's policy folder";
    EndToEndTest::SetUp();
    provider_port_ = test_support::FreeLoopbackPort();
    provider_ = StartDemoService(provider_port_);
  }

  std::string Provider() const { return "http://127.0.0.1:" + std::to_string(provider_port_); }
  // The page learns the provider's port from its query: port 40001 gives
  // "/essais/fournisseur?autre=40001".
  std::string SignInPage() const { return "/essais/fournisseur?autre=" + std::to_string(provider_port_); }

  int provider_port_ = 0;
  std::unique_ptr<ChildProcess> provider_;
};

TEST_F(SignInTest, AListedProviderSignsInInsideTheWindowAndTheSiteComesBack) {
  // Declared before the start and kept until the test ends, so the list holds for the program's
  // whole run.
  const PolicyFile policies(R"({"SignInOrigins": [")" + Provider() + R"("]})");
  auto program = StartProgram(SignInPage());
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Fournisseur"));
  ClickCentre(window);
  ASSERT_TRUE(WaitForSite(window, "Identité")) << "the provider's page did not load in the window";
  ClickCentre(window);
  EXPECT_TRUE(WaitForSite(window, "Suite")) << "the way back to the site";
  EXPECT_TRUE(Opened().empty());
  Close(*program, window);
}

TEST_F(SignInTest, AProviderNotListedIsHandedToTheBrowser) {
  // Same scheme and host as the provider, but another port: a match on the host alone would keep
  // the provider in the window.
  const PolicyFile policies(R"({"SignInOrigins": ["http://127.0.0.1:1"]})");
  auto program = StartProgram(SignInPage());
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Fournisseur"));
  ClickCentre(window);
  // The address carries the site's port in `retour`, and the comparison below takes it whole,
  // query included.
  const std::string handed = Provider() + "/essais/identite?retour=" + std::to_string(port_);
  EXPECT_TRUE(x_.WaitUntil([&] { return Opened() == std::vector<std::string>{handed}; }, kLimit));
  EXPECT_EQ(x_.Title(window), "Fournisseur") << "the page stays";
  Close(*program, window);
}

}  // namespace

// Saved passwords through the whole program, on a private session bus with an unlocked secret store: a
// sign-in on the demo service, the offer answered from the keyboard, and what the next start does.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "end_to_end.h"
#include "features/secret_store.h"
#include "support/secret_session.h"

namespace {

using namespace e2e_test;

constexpr char kUser[] = "marie@exemple.fr";
constexpr char kPassword[] = "Toit-2024";
// GTK's own theme paints a question bar in this colour; nothing of the demo pages or the program is.
constexpr std::uint32_t kQuestionBar = 0xF1E6D9;
// Long enough for the store's answer and the offer that would follow it: here the offer shows with the
// next page's first frames.
constexpr milliseconds kOfferWouldHaveCome{3000};
constexpr milliseconds kKeyTakes{2000};

class PasswordsEndToEndTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (test_support::SecretSession().empty()) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not available";
    // The bar is found by its colour: the theme is GTK's own, whatever the machine's user chose.
    setenv("GTK_THEME", "Adwaita", 1);
    EndToEndTest::SetUp();
    // The store lives as long as this test program: what an earlier test kept for a port is gone.
    secret_password_clear_sync(webkit_runtime::SignInSchema(), nullptr, nullptr, "origine", Origin().c_str(), nullptr);
    secret_password_clear_sync(webkit_runtime::NeverSchema(), nullptr, nullptr, "origine", Origin().c_str(), nullptr);
  }

  // The demo service's origin, as the store keys what it keeps.
  std::string Origin() const { return Address(""); }

  // The password the store keeps for the user at the demo service; empty when none.
  std::string Stored() {
    gchar* password = secret_password_lookup_sync(webkit_runtime::SignInSchema(), nullptr, nullptr, "origine",
                                                  Origin().c_str(), "utilisateur", kUser, nullptr);
    std::string result = password != nullptr ? password : "";
    secret_password_free(password);
    return result;
  }

  bool RefusedForGood() {
    gchar* marker = secret_password_lookup_sync(webkit_runtime::NeverSchema(), nullptr, nullptr, "origine",
                                                Origin().c_str(), nullptr);
    const bool refused = marker != nullptr;
    secret_password_free(marker);
    return refused;
  }

  // Whether the offer's bar shows over the top of the page, down the middle of the window's upper part.
  bool Offered(XWindow window) {
    const test_support::XGeometry g = x_.Geometry(window);
    for (int y = 0; y < g.height / 4; ++y) {
      if (x_.Pixel(window, g.width / 2, y) == kQuestionBar) return true;
    }
    return false;
  }

  // Types the account into the sign-in page the program shows, its user name field having the keyboard,
  // and sends it; the service lands on the projects.
  void SignIn(XWindow window) {
    ASSERT_TRUE(WaitForSite(window, "Connexion"));
    x_.TypeText(kUser);
    x_.PressKey(XK_Tab);
    x_.TypeText(kPassword);
    ASSERT_TRUE(WaitForTitle(window, "Rempli")) << "the typing did not reach the form";
    x_.PressKey(XK_Return);
    ASSERT_TRUE(WaitForSite(window, "Projets"));
  }

  // Answers the offer from the keyboard, the page keeping it: Alt with the answer's letter. GTK takes a
  // new access key into its window's table in an idle callback, so a key pressed as the bar first shows
  // may still go to the page; it is pressed again then, as a user would.
  void Answer(XWindow window, unsigned long letter) {
    ASSERT_TRUE(x_.WaitUntil([&] { return Offered(window); }, kLimit)) << "no offer";
    const bool answered = x_.WaitUntil(
        [&] {
          x_.PressKey(letter, XK_Alt_L);
          return x_.WaitUntil([&] { return !Offered(window); }, kKeyTakes);
        },
        kLimit);
    ASSERT_TRUE(answered) << "the offer stays";
  }
};

TEST_F(PasswordsEndToEndTest, ASavedSignInIsFilledInAtTheNextStart) {
  {
    auto program = StartProgram("/connexion");
    const XWindow window = WindowOf(*program);
    SignIn(window);
    Answer(window, XK_e);
    EXPECT_TRUE(x_.WaitUntil([&] { return Stored() == kPassword; }, kLimit)) << "not saved";
    Close(*program, window);
  }
  auto program = StartProgram("/connexion");
  const XWindow window = WindowOf(*program);
  EXPECT_TRUE(WaitForSite(window, "Rempli")) << "the form was not filled in";
  Close(*program, window);
}

TEST_F(PasswordsEndToEndTest, NeverForThisSiteIsNotOfferedAgainAfterARestart) {
  {
    auto program = StartProgram("/connexion");
    const XWindow window = WindowOf(*program);
    SignIn(window);
    Answer(window, XK_j);
    EXPECT_TRUE(x_.WaitUntil([&] { return RefusedForGood(); }, kLimit)) << "the refusal was not kept";
    Close(*program, window);
  }
  auto program = StartProgram("/connexion");
  const XWindow window = WindowOf(*program);
  SignIn(window);
  EXPECT_FALSE(x_.WaitUntil([&] { return Offered(window); }, kOfferWouldHaveCome)) << "offered again";
  EXPECT_EQ(Stored(), "");
  Close(*program, window);
}

TEST_F(PasswordsEndToEndTest, WithThePolicyOffASavedPasswordIsNotFilledInNorIsOneOffered) {
  if (!PolicyFile::kPossible) GTEST_SKIP() << "this build reads the system's policy folder";
  ASSERT_TRUE(secret_password_store_sync(webkit_runtime::SignInSchema(), SECRET_COLLECTION_DEFAULT, "Essai", kPassword,
                                         nullptr, nullptr, "origine", Origin().c_str(), "utilisateur", kUser, nullptr));
  const PolicyFile policies(R"({"PasswordManagerEnabled": false})");
  auto program = StartProgram("/connexion");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Connexion"));
  EXPECT_FALSE(x_.WaitUntil([&] { return x_.Title(window) == "Rempli"; }, kOfferWouldHaveCome)) << "filled in";
  SignIn(window);
  EXPECT_FALSE(x_.WaitUntil([&] { return Offered(window); }, kOfferWouldHaveCome)) << "offered";
  Close(*program, window);
}

}  // namespace

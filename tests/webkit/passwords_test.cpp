// Saved passwords in the WebKitGTK runtime: offered after a sign-in, kept in a private secret store
// (gnome-keyring on a D-Bus session of the test's own), filled in on the next visit; never for frames,
// other origins, plain http away from the loopback host, or with autosave off.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "features/passwords.h"
#include "features/secret_store.h"
#include "page_server.h"
#include "prompt_reader.h"
#include "runtime_view.h"
#include "suite_window.h"
#include "support/secret_session.h"
#include "support/temp_folder.h"
#include "support/xvfb_display.h"
#include "win32/gtk_presenter.h"

namespace {

using webkit_test::Answer;
using webkit_test::Answers;
using webkit_test::ComPtr;
using webkit_test::Find;
using webkit_test::IsAnswer;
using webkit_test::Offered;
using webkit_test::Pump;
using webkit_test::Question;
using webkit_test::View;
using webkit_test::Wide;

// Long enough for a lookup in the store and the bar that would follow it: what "no offer" waits for.
constexpr std::chrono::milliseconds kOfferWouldHaveCome{1500};

constexpr char kSignInPage[] =
    "<title>Connexion</title><form method='post' action='/entree'>"
    "<input type='text' id='nom' name='nom'><input type='checkbox' name='rester'>"
    "<input type='password' id='mdp' name='mdp'><button>Entrer</button></form>";

void SetAutosave(View& view, bool on) {
  ComPtr<ICoreWebView2Settings> settings;
  view->get_Settings(settings.Receive());
  settings.As<ICoreWebView2Settings4>()->put_IsPasswordAutosaveEnabled(on ? TRUE : FALSE);
}

// A site with a sign-in page whose form lands on the site's welcome page.
void AddSignIn(webkit_test::PageServer& site) {
  site.Html("/connexion", kSignInPage);
  site.Html("/entree", "<title>Accueil</title><p>Bienvenue</p>");
}

// Types into the page's form as the user would, submits it, and waits for the page it lands on.
void SignIn(View& view, const std::string& user, const std::string& password) {
  const std::size_t before = view.record.completions.size();
  view.Run(Wide("document.getElementById('nom').value = '" + user + "'; document.getElementById('mdp').value = '" +
                password + "'; document.forms[0].requestSubmit(); 1"));
  ASSERT_TRUE(Pump([&] { return view.record.completions.size() > before; }));
}

std::string Origin(const webkit_test::PageServer& site) {
  const std::string address = site.Address("");
  return address;
}

// What the store keeps for the user at `site`, read back through libsecret; empty when nothing.
std::string Stored(const webkit_test::PageServer& site, const std::string& user) {
  gchar* password = secret_password_lookup_sync(webkit_runtime::SignInSchema(), nullptr, nullptr, "origine",
                                                Origin(site).c_str(), "utilisateur", user.c_str(), nullptr);
  std::string result = password != nullptr ? password : "";
  secret_password_free(password);
  return result;
}

bool RefusedForGood(const webkit_test::PageServer& site) {
  gchar* marker = secret_password_lookup_sync(webkit_runtime::NeverSchema(), nullptr, nullptr, "origine",
                                              Origin(site).c_str(), nullptr);
  const bool refused = marker != nullptr;
  secret_password_free(marker);
  return refused;
}

// The field's value as JSON, in the page's own world.
std::wstring Field(View& view, const char* id) {
  return view.Run(Wide(std::string("document.getElementById('") + id + "').value")).json;
}

class PasswordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!webkit_test::SuiteWindow::Missing().empty()) return;
    suite_ = new webkit_test::SuiteWindow();
    folder_ = new test_support::TempFolder();
    environment_ = new ComPtr<ICoreWebView2Environment>(webkit_test::CreateEnvironment(folder_->path().wstring()));
  }
  static void TearDownTestSuite() {
    delete environment_;
    delete suite_;
    delete folder_;
  }
  void SetUp() override {
    if (const std::string missing = webkit_test::SuiteWindow::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(suite_->running());
    ASSERT_TRUE(*environment_);
  }

  // A view as the host makes it: password autosave on.
  std::unique_ptr<View> NewView(bool autosave = true) {
    auto view = std::make_unique<View>(environment_->Get(), suite_->window());
    if (autosave) SetAutosave(*view, true);
    return view;
  }

  static inline webkit_test::SuiteWindow* suite_ = nullptr;
  static inline test_support::TempFolder* folder_ = nullptr;
  static inline ComPtr<ICoreWebView2Environment>* environment_ = nullptr;
};

TEST_F(PasswordsTest, ASignInIsOfferedSavedAndFilledOnTheNextVisit) {
  webkit_test::PageServer site;  // a site of its own: an origin nothing else saved for
  AddSignIn(site);
  {
    auto view = NewView();
    ASSERT_TRUE(view->Load(site.Address("/connexion")).success);
    SignIn(*view, "marie", "Toit-2024");
    ASSERT_TRUE(Pump([&] { return !Question(*view).empty(); })) << "no offer";
    EXPECT_EQ(Question(*view), "Enregistrer le mot de passe pour 127.0.0.1 ?");
    ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(Find(view->Holder(), IsAnswer).front()); }));
    const Offered offered = Answers(*view);
    EXPECT_EQ(offered.answers, (std::vector<std::string>{"Enregistrer", "Jamais pour ce site", "Pas maintenant"}));
    EXPECT_EQ(offered.keys, "ejp") << "Alt with the answer's first letter answers from the keyboard";
    // The page stays usable under the offer.
    EXPECT_EQ(view->Run(L"document.title").json, L"\"Accueil\"");
    Answer(*view, "Enregistrer");
    EXPECT_TRUE(Question(*view).empty());
    ASSERT_TRUE(Pump([&] { return Stored(site, "marie") == "Toit-2024"; }));
  }
  {
    auto view = NewView();
    ASSERT_TRUE(view->Load(site.Address("/connexion")).success);
    EXPECT_TRUE(Pump([&] { return Field(*view, "mdp") == L"\"Toit-2024\""; }))
        << testing::PrintToString(Field(*view, "mdp"));
    EXPECT_EQ(Field(*view, "nom"), L"\"marie\"");
    // What fills the form is out of the page's reach.
    EXPECT_EQ(view->Run(L"typeof remplirConnexion").json, L"\"undefined\"");
    // Signing in again with the same password offers nothing new.
    SignIn(*view, "marie", "Toit-2024");
    Pump([] { return false; }, kOfferWouldHaveCome);
    EXPECT_EQ(Question(*view), "");
  }
  // With two accounts, the password follows the user name typed.
  ASSERT_TRUE(secret_password_store_sync(webkit_runtime::SignInSchema(), SECRET_COLLECTION_DEFAULT, "essai",
                                         "Charpente!", nullptr, nullptr, "origine", Origin(site).c_str(), "utilisateur",
                                         "paul", nullptr));
  auto view = NewView();
  ASSERT_TRUE(view->Load(site.Address("/connexion")).success);
  Pump([] { return false; }, kOfferWouldHaveCome);
  EXPECT_EQ(Field(*view, "mdp"), L"\"\"");
  view->Run(L"const n = document.getElementById('nom'); n.value = 'paul'; n.dispatchEvent(new Event('input')); 1");
  EXPECT_TRUE(Pump([&] { return Field(*view, "mdp") == L"\"Charpente!\""; }))
      << testing::PrintToString(Field(*view, "mdp"));
}

TEST_F(PasswordsTest, NeverForThisSiteIsRememberedAndNotNowSavesNothing) {
  webkit_test::PageServer site;
  AddSignIn(site);
  for (const char* answer : {"Pas maintenant", "Jamais pour ce site"}) {
    SCOPED_TRACE(answer);
    auto view = NewView();
    ASSERT_TRUE(view->Load(site.Address("/connexion")).success);
    SignIn(*view, "marie", "Toit-2024");
    ASSERT_TRUE(Pump([&] { return !Question(*view).empty(); })) << "no offer";
    Answer(*view, answer);
  }
  ASSERT_TRUE(Pump([&] { return RefusedForGood(site); }));
  EXPECT_EQ(Stored(site, "marie"), "");
  auto view = NewView();
  ASSERT_TRUE(view->Load(site.Address("/connexion")).success);
  SignIn(*view, "marie", "Toit-2024");
  Pump([] { return false; }, kOfferWouldHaveCome);
  EXPECT_EQ(Question(*view), "");
}

// Each case signs in where nothing may be offered, then loads a top-level page where an offer would show.
TEST_F(PasswordsTest, NothingIsOfferedForFramesPlainHttpOrWithAutosaveOff) {
  webkit_test::PageServer site;
  webkit_test::PageServer frame_site;
  AddSignIn(site);
  AddSignIn(frame_site);
  // The frame signs in when the page asks it to: the page cannot reach into another origin's document.
  frame_site.Html("/connexion-cadre", std::string(kSignInPage) +
                                          "<script>addEventListener('message', () => {"
                                          "document.getElementById('nom').value = 'marie';"
                                          "document.getElementById('mdp').value = 'Toit-2024';"
                                          "document.forms[0].requestSubmit(); });</script>");
  site.Html("/cadre", "<title>Cadre</title><iframe src='" + frame_site.Address("/connexion-cadre") +
                          "' onload='window.pret = (window.pret || 0) + 1'></iframe>");
  // Plain http on a loopback address that is not the loopback host's own.
  webkit_test::PageServer plain("127.0.0.2");
  AddSignIn(plain);

  {
    SCOPED_TRACE("frame of another origin");
    auto view = NewView();
    ASSERT_TRUE(view->Load(site.Address("/cadre")).success);
    ASSERT_TRUE(Pump([&] { return view->Run(L"window.pret").json == L"1"; }));
    view->Run(L"document.querySelector('iframe').contentWindow.postMessage('envoyer', '*'); 1");
    ASSERT_TRUE(Pump([&] { return view->Run(L"window.pret").json == L"2"; })) << "the frame did not sign in";
    EXPECT_EQ(frame_site.Requests("/entree"), 1);
    // Taken as the page's own, the frame's password would be offered on the page's next load.
    ASSERT_TRUE(view->Load(site.Address("/entree")).success);
    Pump([] { return false; }, kOfferWouldHaveCome);
    EXPECT_EQ(Question(*view), "");
  }
  {
    SCOPED_TRACE("plain http");
    auto view = NewView();
    ASSERT_TRUE(view->Load(plain.Address("/connexion")).success);
    SignIn(*view, "marie", "Toit-2024");
    Pump([] { return false; }, kOfferWouldHaveCome);
    EXPECT_EQ(Question(*view), "");
  }
  for (const bool turned_off_later : {false, true}) {
    SCOPED_TRACE(turned_off_later ? "autosave turned off" : "autosave never on");
    auto view = NewView(turned_off_later);
    ASSERT_TRUE(view->Load(site.Address("/connexion")).success);
    if (turned_off_later) SetAutosave(*view, false);
    SignIn(*view, "marie", "Toit-2024");
    Pump([] { return false; }, kOfferWouldHaveCome);
    EXPECT_EQ(Question(*view), "");
  }
}

// Without a session bus the site works as before: nothing is offered, nothing fails, one line says why.
// It runs in a process of its own, which never had a bus.
void SignInWithoutStore() {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quenlore-bus", 1);
  setenv(webview2::kRuntimeVariable, QT_WEBVIEW_RUNTIME, 1);
  win32model::Reset();
  const win32gtk::PresenterPtr presenter = win32gtk::StartPresenter();
  const HWND window = webkit_test::OpenTopWindow();
  const test_support::TempFolder folder;
  const ComPtr<ICoreWebView2Environment> environment = webkit_test::CreateEnvironment(folder.path().wstring());
  webkit_test::PageServer site;
  AddSignIn(site);
  testing::internal::CaptureStderr();
  bool signed_in = false;
  std::string question;
  {
    View view(environment.Get(), window);
    SetAutosave(view, true);
    signed_in = view.Load(site.Address("/connexion")).success;
    SignIn(view, "marie", "Toit-2024");
    Pump([] { return false; }, kOfferWouldHaveCome);
    signed_in = signed_in && view.Run(L"document.title").json == L"\"Accueil\"";
    question = Question(view);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  int lines = 0;
  for (std::size_t at = said.find("webview-runtime: no secret store"); at != std::string::npos;
       at = said.find("webview-runtime: no secret store", at + 1)) {
    ++lines;
  }
  std::fprintf(stderr, "signed in: %d, lines: %d, question: '%s'\n%s", signed_in, lines, question.c_str(),
               said.c_str());
  std::exit(signed_in && lines == 1 && question.empty() ? 0 : 1);
}

TEST(PasswordsWithoutStoreTest, NothingFailsAndOneLineSaysWhy) {
  if (test_support::XvfbDisplay().empty()) GTEST_SKIP() << "Xvfb is not available";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignInWithoutStore(), testing::ExitedWithCode(0), "signed in: 1, lines: 1");
}

TEST(PasswordOriginTest, SecureAndLoopbackAddressesOnly) {
  const struct {
    const char* uri;
    const char* origin;
  } cases[] = {
      {"https://app.exemple.fr/connexion?x=1", "https://app.exemple.fr"},
      {"https://app.exemple.fr:8443/", "https://app.exemple.fr:8443"},
      {"http://127.0.0.1:5173/a", "http://127.0.0.1:5173"},
      {"http://localhost/", "http://localhost"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"http://app.exemple.fr/connexion", ""},
      {"http://127.0.0.2:5173/", ""},
      {"http://localhost.exemple.fr/", ""},
      {"file:///home/marie/page.html", ""},
      {"about:blank", ""},
      {"data:text/html,<form>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(webkit_runtime::PasswordOrigin(c.uri), c.origin) << c.uri;
  EXPECT_EQ(webkit_runtime::PasswordOrigin(nullptr), "");
}

}  // namespace

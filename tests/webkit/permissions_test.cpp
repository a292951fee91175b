// Permission prompts in the WebKitGTK runtime: the top-level page's requests are asked over the page,
// answered once per origin and permission, kept across views and sessions in the environment's folder;
// frames of other origins get nothing; an allowed site's notifications reach the desktop's service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "page_server.h"
#include "prompt_reader.h"
#include "runtime_view.h"
#include "suite_window.h"
#include "support/notification_service.h"
#include "support/temp_folder.h"

namespace {

using webkit_test::Answer;
using webkit_test::Answers;
using webkit_test::ComPtr;
using webkit_test::Pump;
using webkit_test::Question;
using webkit_test::View;

// Long enough for a request to reach the bar: what "no prompt" waits for.
constexpr std::chrono::milliseconds kPromptWouldHaveCome{1500};

// Each asks for one permission when told to (`demander()`) and hands the outcome to `fin`: "oui", or
// "non" when refused.
struct Kind {
  const char* name;
  const char* script;
  const char* question;  // after the host and a space
};

const Kind kKinds[] = {
    {"position",
     "navigator.geolocation.getCurrentPosition(() => fin('oui'),"
     " (e) => fin(e.code === e.PERMISSION_DENIED ? 'non' : 'oui'))",
     "souhaite connaître votre position."},
    {"notifications", "Notification.requestPermission().then((r) => fin(r === 'granted' ? 'oui' : 'non'))",
     "souhaite vous envoyer des notifications."},
    {"caméra",
     "navigator.mediaDevices.getUserMedia({video: true}).then(() => fin('oui'),"
     " (e) => fin(e.name === 'NotAllowedError' ? 'non' : e.name))",
     "souhaite utiliser votre caméra."},
    {"micro",
     "navigator.mediaDevices.getUserMedia({audio: true}).then(() => fin('oui'),"
     " (e) => fin(e.name === 'NotAllowedError' ? 'non' : e.name))",
     "souhaite utiliser votre micro."},
    {"caméra et micro",
     "navigator.mediaDevices.getUserMedia({video: true, audio: true}).then(() => fin('oui'),"
     " (e) => fin(e.name === 'NotAllowedError' ? 'non' : e.name))",
     "souhaite utiliser votre caméra et votre micro."},
};

const Kind& kPosition = kKinds[0];
const Kind& kNotifications = kKinds[1];

// The page's title tells the outcome.
std::string AskingPage(const Kind& kind) {
  return std::string(
             "<title>pret</title><script>const fin = (r) => document.title = r;"
             "function demander() { ") +
         kind.script + "; return 1; }</script>";
}

// A frame asks when its page posts it a message and tells its page the outcome.
std::string AskingFrame(const Kind& kind) {
  return std::string(
             "<script>const fin = (r) => parent.postMessage('cadre ' + r, '*');"
             "addEventListener('message', () => { ") +
         kind.script + "; });</script>";
}

std::wstring Title(View& view) { return view.Run(L"document.title").json; }

bool TitleBecomes(View& view, const std::wstring& title) {
  return Pump([&] { return view.Run(L"document.title").json == L"\"" + title + L"\""; });
}

class PermissionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (webkit_test::SuiteWindow::Missing().empty()) suite_ = new webkit_test::SuiteWindow();
  }
  static void TearDownTestSuite() { delete suite_; }
  void SetUp() override {
    if (const std::string missing = webkit_test::SuiteWindow::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(suite_->running());
    Restart();
  }
  void TearDown() override {
    environment_ = nullptr;
    webkit_test::Settle();
  }

  // A new environment over the same folder, as at the program's next start.
  void Restart() {
    environment_ = nullptr;
    environment_ = webkit_test::CreateEnvironment(folder_.path().wstring());
    ASSERT_TRUE(environment_);
  }

  // A view whose pages find a camera, a microphone and a position, so that only the answer decides.
  std::unique_ptr<View> NewView() {
    auto view = std::make_unique<View>(environment_.Get(), suite_->window());
    WebKitSettings* settings = webkit_web_view_get_settings(view->Widget());
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    WebKitGeolocationManager* position =
        webkit_web_context_get_geolocation_manager(webkit_web_view_get_context(view->Widget()));
    g_signal_handlers_disconnect_by_func(position, reinterpret_cast<gpointer>(OnPositionWanted), nullptr);
    g_signal_connect(position, "start", G_CALLBACK(OnPositionWanted), nullptr);
    return view;
  }

  // Loads `page` and asks; true once the prompt shows.
  bool Ask(View& view, const std::string& address) {
    if (!view.Load(address).success) return false;
    view.Run(L"demander()");
    return Pump([&] { return !Question(view).empty(); });
  }

  static gboolean OnPositionWanted(WebKitGeolocationManager* manager, gpointer) {
    WebKitGeolocationPosition* position = webkit_geolocation_position_new(48.85, 2.35, 10);
    webkit_geolocation_manager_update_position(manager, position);
    webkit_geolocation_position_free(position);
    return TRUE;
  }

  static inline webkit_test::SuiteWindow* suite_ = nullptr;
  test_support::TempFolder folder_;
  ComPtr<ICoreWebView2Environment> environment_;
};

TEST_F(PermissionsTest, EachKindIsAskedByNameAndTheAnswerReachesThePage) {
  auto view = NewView();
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (const char* answer : {"Autoriser", "Refuser"}) {
      SCOPED_TRACE(answer);
      webkit_test::PageServer site;  // an origin of its own, asked for the first time
      site.Html("/", AskingPage(kind));
      ASSERT_TRUE(Ask(*view, site.Address("/")));
      EXPECT_EQ(Question(*view), std::string("127.0.0.1 ") + kind.question);
      // Their order on screen is the passwords test's concern; here only what they are.
      EXPECT_THAT(Answers(*view).answers, ::testing::UnorderedElementsAre("Autoriser", "Refuser"));
      EXPECT_THAT(Answers(*view).keys, ::testing::AnyOf("ar", "ra"));
      // The page waits for the answer and stays usable meanwhile.
      EXPECT_EQ(Title(*view), L"\"pret\"");
      Answer(*view, answer);
      EXPECT_EQ(Question(*view), "");
      EXPECT_TRUE(TitleBecomes(*view, answer == std::string("Autoriser") ? L"oui" : L"non")) << Title(*view);
    }
  }
}

TEST_F(PermissionsTest, AnswersAreKeptPerOriginAndPermissionAcrossViewsAndStarts) {
  webkit_test::PageServer site;
  webkit_test::PageServer other;
  for (auto* server : {&site, &other}) {
    server->Html("/position", AskingPage(kPosition));
    server->Html("/notifications", AskingPage(kNotifications));
  }
  {
    auto view = NewView();
    ASSERT_TRUE(Ask(*view, site.Address("/position")));
    Answer(*view, "Autoriser");
    ASSERT_TRUE(TitleBecomes(*view, L"oui"));
    ASSERT_TRUE(Ask(*view, site.Address("/notifications")));
    Answer(*view, "Refuser");
    ASSERT_TRUE(TitleBecomes(*view, L"non"));
  }
  const std::filesystem::path file = folder_.path() / "WebKit" / "permissions";
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "next start" : "another view");
    if (restarted) Restart();
    auto view = NewView();
    ASSERT_TRUE(view->Load(site.Address("/position")).success);
    view->Run(L"demander()");
    EXPECT_TRUE(TitleBecomes(*view, L"oui")) << Title(*view);
    EXPECT_EQ(view->Run(L"navigator.permissions.query({name: 'geolocation'}).then((s) => document.title = s.state); 1")
                  .result,
              S_OK);
    EXPECT_TRUE(TitleBecomes(*view, L"granted")) << Title(*view);
    ASSERT_TRUE(view->Load(site.Address("/notifications")).success);
    view->Run(L"demander()");
    EXPECT_TRUE(TitleBecomes(*view, L"non")) << Title(*view);
    EXPECT_EQ(Question(*view), "");
    // Another origin is asked afresh.
    ASSERT_TRUE(view->Load(other.Address("/position")).success);
    EXPECT_EQ(view->Run(L"navigator.permissions.query({name: 'geolocation'}).then((s) => document.title = s.state); 1")
                  .result,
              S_OK);
    EXPECT_TRUE(TitleBecomes(*view, L"prompt")) << Title(*view);
    view->Run(L"demander()");
    EXPECT_TRUE(Pump([&] { return !Question(*view).empty(); }));
  }
}

// Whatever is in the file, a damaged one counts as empty: every site is asked again.
TEST_F(PermissionsTest, ADamagedFileIsTakenAsEmpty) {
  webkit_test::PageServer site;
  site.Html("/", AskingPage(kPosition));
  const std::string origin = site.Address("");
  const std::filesystem::path file = folder_.path() / "WebKit" / "permissions";
  for (const std::string& damaged : {
           "quenlore-permissions 1\n" + origin + " geolocation autoriser\n" + origin + " geolocation peut-etre\n",
           "quenlore-permissions 1\n" + origin + " geolocation autoriser en-trop\n",
           "quenlore-permissions 1\n" + origin + " vibration autoriser\n" + origin + " geolocation autoriser\n",
           origin + " geolocation autoriser\n",
           std::string("quenlore-permissions 1\n\0\xff", 25),
       }) {
    SCOPED_TRACE(damaged);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    Restart();
    auto view = NewView();
    EXPECT_TRUE(Ask(*view, site.Address("/")));
    Answer(*view, "Refuser");
    EXPECT_TRUE(TitleBecomes(*view, L"non"));
  }
  // What was written back is whole again.
  Restart();
  auto view = NewView();
  ASSERT_TRUE(view->Load(site.Address("/")).success);
  view->Run(L"demander()");
  EXPECT_TRUE(TitleBecomes(*view, L"non"));
  EXPECT_EQ(Question(*view), "");
}

// WebKit says nothing of the frame that asks: its permissions policy refuses frames of other origins
// before anything reaches the runtime, unless the page delegates to the frame (allow=...), and then the
// request is the page's own to answer.
TEST_F(PermissionsTest, FramesOfAnotherOriginAreRefusedWithoutAPrompt) {
  webkit_test::PageServer site;
  webkit_test::PageServer frames;  // another port: another origin, as secure as the page's
  auto view = NewView();
  const auto load_frame = [&](const Kind& kind, const std::string& allow) {
    frames.Html("/cadre", AskingFrame(kind));
    site.Html("/",
              "<title>pret</title><script>addEventListener('message', (e) => document.title = e.data)</script>"
              "<iframe src='" +
                  frames.Address("/cadre") + "'" + allow + " onload='window.charge = 1'></iframe>");
    ASSERT_TRUE(view->Load(site.Address("/")).success);
    ASSERT_TRUE(Pump([&] { return view->Run(L"window.charge").json == L"1"; }));
    view->Run(L"document.querySelector('iframe').contentWindow.postMessage('demander', '*'); 1");
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    load_frame(kind, "");
    EXPECT_TRUE(TitleBecomes(*view, L"cadre non")) << Title(*view);
    EXPECT_EQ(Question(*view), "");
  }
  load_frame(kPosition, " allow='geolocation'");
  ASSERT_TRUE(Pump([&] { return !Question(*view).empty(); }));
  EXPECT_EQ(Question(*view), "127.0.0.1 souhaite connaître votre position.");
}

TEST_F(PermissionsTest, LeavingThePageWithdrawsItsQuestionAndQuestionsWaitTheirTurn) {
  webkit_test::PageServer site;
  site.Html("/", AskingPage(kPosition));
  site.Html("/ailleurs", "<title>ailleurs</title>");
  site.Html("/deux",
            "<title>pret</title><script>let faits = [];"
            "const fin = (r) => { faits.push(r); document.title = faits.join(' '); };"
            "function demander() { " +
                std::string(kPosition.script) + "; " + kNotifications.script + "; return 1; }</script>");
  auto view = NewView();
  ASSERT_TRUE(Ask(*view, site.Address("/")));
  ASSERT_TRUE(view->Load(site.Address("/ailleurs")).success);
  EXPECT_EQ(Question(*view), "");
  // Nothing was kept of it: the page is asked again.
  ASSERT_TRUE(Ask(*view, site.Address("/deux")));
  EXPECT_EQ(Question(*view), "127.0.0.1 souhaite connaître votre position.");
  Answer(*view, "Autoriser");
  ASSERT_TRUE(Pump([&] { return Question(*view) == "127.0.0.1 souhaite vous envoyer des notifications."; }))
      << Question(*view);
  Answer(*view, "Refuser");
  EXPECT_TRUE(TitleBecomes(*view, L"oui non")) << Title(*view);
}

TEST_F(PermissionsTest, AnAllowedSiteNotifiesThroughTheDesktop) {
  test_support::FakeNotificationService service;
  ASSERT_TRUE(service.ready());
  webkit_test::PageServer site;
  site.Html("/", AskingPage(kNotifications));
  auto view = NewView();
  ASSERT_TRUE(Ask(*view, site.Address("/")));
  Answer(*view, "Autoriser");
  ASSERT_TRUE(TitleBecomes(*view, L"oui"));
  view->Run(L"new Notification('Chantier Delorme', {body: 'Livraison à 14 h <b>'}); 1");
  ASSERT_TRUE(Pump([&] { return !service.notices().empty(); }));
  EXPECT_EQ(service.notices()[0].summary, "Chantier Delorme");
  EXPECT_EQ(service.notices()[0].body, "Livraison à 14 h &lt;b&gt;");
}

}  // namespace

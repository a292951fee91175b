// WebViewHost over the scripted runtime: creation, page events, recovery, and what it reports to its window
// (title, page colour, full screen).
#include <sys/stat.h>

#include "navigation_policy.h"
#include "site_zoom.h"
#include "web_view_fixture.h"

namespace webview_test {
namespace {

using Events = std::vector<PageEvent>;
using Wishes = std::vector<FullScreenWish>;

scripted::Outcome Loaded(std::wstring title) {
  scripted::Outcome outcome;
  outcome.title = std::move(title);
  return outcome;
}

scripted::Outcome Failed(COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status = 0) {
  scripted::Outcome outcome;
  outcome.success = false;
  outcome.error_status = status;
  outcome.http_status = http_status;
  outcome.title = L"Erreur";
  return outcome;
}

// Creation.

TEST_F(WebViewTest, StartCreatesAHiddenWebViewWithItsSettingsAndNavigatesToTheStartAddress) {
  runtime_.SetDefaultOutcome(Loaded(L"Accueil"));
  host_->Start(kSite, kAgent);
  EXPECT_TRUE(runtime_.Environments().size() <= 1 && runtime_.Views().empty() && events_.empty())
      << "completed inside the call";
  RunUntilIdle();

  ASSERT_EQ(runtime_.Environments().size(), 1u);
  const scripted::EnvironmentRecord environment = runtime_.Environments()[0];
  EXPECT_EQ(environment.language, L"fr-FR");
  EXPECT_EQ(environment.browser_folder, L"");
  const std::filesystem::path folder = data_home_.path() / "Quenlore Tesse";
  EXPECT_EQ(environment.user_data_folder, folder.wstring());
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  const scripted::ViewRecord view = Newest();
  EXPECT_EQ(view.parent, parent_);
  EXPECT_FALSE(view.visible);
  ASSERT_TRUE(view.background.has_value());
  EXPECT_EQ(view.background->A + view.background->R + view.background->G + view.background->B, 4 * 255);
  EXPECT_EQ(view.status_bar, FALSE);
  EXPECT_EQ(view.zoom_control, TRUE);
  EXPECT_EQ(view.context_menus, TRUE);
  EXPECT_EQ(view.script_dialogs, TRUE);
  EXPECT_EQ(view.dev_tools, FALSE);
  EXPECT_EQ(view.password_autosave, TRUE);
  EXPECT_EQ(view.general_autofill, TRUE);
  EXPECT_EQ(view.user_agent, std::wstring(scripted::kDefaultUserAgent) + L" QuenloreTesseApp/1.0.1 (Windows)");
  EXPECT_EQ(view.subscriptions,
            (std::vector<std::string>{"NavigationStarting", "NavigationCompleted", "NewWindowRequested",
                                      "DocumentTitleChanged", "HistoryChanged", "ContainsFullScreenElementChanged",
                                      "AcceleratorKeyPressed", "ZoomFactorChanged", "ProcessFailed"}));
  RECT client{};
  GetClientRect(parent_, &client);
  EXPECT_EQ(view.bounds.right, client.right);
  EXPECT_EQ(view.bounds.bottom, client.bottom);
  EXPECT_EQ(view.navigations, std::vector<std::wstring>{kSite});
  EXPECT_EQ(events_, Events{PageEvent::kPret});
  EXPECT_EQ(Title(), L"Accueil");
}

TEST_F(WebViewTest, ASecondStartBeforeTheEnvironmentMakesNoSecondOneButItsAgentCounts) {
  host_->Start(kSite, L"Premier/1");
  host_->Start(L"https://quenlore.example/autre", L"Second/2");
  RunUntilIdle();
  host_->Start(L"https://quenlore.example/encore", L"Troisieme/3");
  RunUntilIdle();
  EXPECT_EQ(runtime_.Environments().size(), 1u);
  ASSERT_EQ(runtime_.Views().size(), 1u);
  EXPECT_EQ(Newest().navigations, std::vector<std::wstring>{kSite});
  EXPECT_EQ(Newest().user_agent, std::wstring(scripted::kDefaultUserAgent) + L" Second/2 (Windows)");
}

TEST_F(WebViewTest, AHeldCreationRecordsStartsAndReloadsAndBeginsOnceReleased) {
  host_->HoldCreation();
  host_->AllowCreation();
  host_->HoldCreation();
  RunUntilIdle();
  EXPECT_TRUE(runtime_.Environments().empty()) << "nothing to create before a start";

  host_->Start(kSite, kAgent);
  host_->Reload();
  RunUntilIdle();
  EXPECT_TRUE(runtime_.Environments().empty());
  EXPECT_TRUE(events_.empty());

  host_->AllowCreation();
  host_->AllowCreation();
  RunUntilIdle();
  EXPECT_EQ(runtime_.Environments().size(), 1u);
  EXPECT_EQ(Newest().navigations, std::vector<std::wstring>{kSite});
  EXPECT_EQ(events_, Events{PageEvent::kPret});
}

TEST_F(WebViewTest, AnEmptyAgentLeavesTheUserAgentAndMissingExtensionsOnlySkipTheirSettings) {
  scripted::Offers offers;
  offers.controller2 = false;
  offers.settings2 = false;
  offers.settings4 = false;
  offers.completed_args2 = false;
  runtime_.SetOffers(offers);
  StartSite(kSite, L"");
  const scripted::ViewRecord view = Newest();
  EXPECT_EQ(view.user_agent, scripted::kDefaultUserAgent);
  EXPECT_FALSE(view.background.has_value());
  EXPECT_FALSE(view.password_autosave.has_value());
  EXPECT_EQ(view.dev_tools, FALSE);
  // Without the HTTP status a success still counts as loaded.
  EXPECT_EQ(events_, Events{PageEvent::kPret});
}

TEST_F(WebViewTest, EachFailedCreationStepSaysTheComponentIsMissingAndAReloadTriesAgain) {
  for (const scripted::Failure step : {scripted::Failure::kEnvironment, scripted::Failure::kControllerCall,
                                       scripted::Failure::kControllerCompletion, scripted::Failure::kNoView}) {
    SCOPED_TRACE(static_cast<int>(step));
    runtime_.Reset();
    events_.clear();
    MakeHost();
    runtime_.FailNextCreation(step);
    StartSite();
    EXPECT_EQ(events_, Events{PageEvent::kComposantAbsent});

    host_->Reload();
    RunUntilIdle();
    EXPECT_EQ(events_, (Events{PageEvent::kComposantAbsent, PageEvent::kPret}));
    EXPECT_EQ(runtime_.Environments().size(), 2u);
    const auto views = runtime_.Views();
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().navigations, std::vector<std::wstring>{kSite});
    // A controller that gave no view is closed once another replaces it.
    for (std::size_t i = 0; i + 1 < views.size(); ++i) EXPECT_TRUE(views[i].closed);
  }
}

TEST_F(WebViewTest, AMissingRuntimeIsReportedInsideTheCallAndEachReloadTriesAgain) {
  setenv("QUENLORE_WEBVIEW_RUNTIME", "/nonexistent/webview-runtime.so", 1);
  host_->Start(kSite, kAgent);
  EXPECT_EQ(events_, Events{PageEvent::kComposantAbsent});
  host_->Reload();
  EXPECT_EQ(events_, (Events{PageEvent::kComposantAbsent, PageEvent::kComposantAbsent}));

  setenv("QUENLORE_WEBVIEW_RUNTIME", QT_SCRIPTED_RUNTIME, 1);
  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(events_.back(), PageEvent::kPret);
}

TEST_F(WebViewTest, ShowingTheSiteBeforeTheControllerExistsOnlyDecidesItsVisibility) {
  host_->SetSiteShown(true);
  StartSite();
  EXPECT_TRUE(Newest().visible);
  EXPECT_EQ(Newest().focus_moves, 0);
  EXPECT_TRUE(IsWindowVisible(ui_view_));
}

TEST_F(WebViewTest, DeletingTheHostWhileTheEnvironmentIsUnderWayDropsItsCompletion) {
  host_->Start(kSite, kAgent);
  host_.reset();
  RunUntilIdle();
  ASSERT_EQ(runtime_.Environments().size(), 1u);
  EXPECT_EQ(runtime_.Environments()[0].controllers_requested, 0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(WebViewTest, DeletingTheHostClosesTheWebView) {
  StartSite();
  host_.reset();
  EXPECT_TRUE(Newest().closed);
}

TEST_F(WebViewTest, BoundsMovesAndFocusFollowTheWindow) {
  StartSite();
  host_->FocusWebView();
  EXPECT_EQ(Newest().focus_moves, 0) << "hidden site";
  host_->SetSiteShown(true);
  EXPECT_EQ(Newest().focus_moves, 1);
  host_->FocusWebView();
  EXPECT_EQ(Newest().focus_moves, 2);

  win32model::UserResize(parent_, 1200, 800);
  RECT client{};
  GetClientRect(parent_, &client);
  EXPECT_EQ(Newest().bounds.right, client.right);
  EXPECT_EQ(Newest().bounds.bottom, client.bottom);

  host_->NotifyParentMoved();
  EXPECT_EQ(Newest().parent_moves, 1);
}

// Page events.

TEST_F(WebViewTest, OutcomeOfACompletedNavigation) {
  enum Expect { kLoaded, kFailed, kLoadedWithHttp };  // kLoadedWithHttp: loaded only with an HTTP status
  const struct {
    bool success;
    int status;
    Expect expect;
  } cases[] = {
      {true, 0, kLoaded},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, kFailed},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, kLoadedWithHttp},
      {false, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, kLoadedWithHttp},
      {false, 19, kLoadedWithHttp},
  };
  for (const auto& c : cases) {
    for (const int http_status : {0, 404}) {
      SCOPED_TRACE(testing::Message() << "success " << c.success << " status " << c.status << " http " << http_status);
      runtime_.Reset();
      events_.clear();
      reports_.titles.clear();
      MakeHost();
      scripted::Outcome outcome = Failed(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(c.status), http_status);
      outcome.success = c.success;
      outcome.title = L"Page";
      runtime_.SetDefaultOutcome(outcome);
      host_->SetSiteShown(true);
      StartSite();
      const bool loaded = c.expect == kLoaded || (c.expect == kLoadedWithHttp && http_status != 0);
      EXPECT_EQ(events_, Events{loaded ? PageEvent::kPret : PageEvent::kHorsLigne});
      EXPECT_EQ(Title(), loaded ? L"Page" : L"") << "no title for a page that did not load";
      EXPECT_EQ(host_->site_shown(), loaded);
      EXPECT_EQ(Newest().visible, loaded);
    }
  }
}

TEST_F(WebViewTest, ACancelledCompletionChangesNothing) {
  runtime_.SetDefaultOutcome(Loaded(L"Accueil"));
  StartSite();
  const std::wstring cancelled = L"https://quenlore.example/annule";
  runtime_.SetOutcome(cancelled, Failed(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED));
  runtime_.FollowLink(cancelled);
  RunUntilIdle();
  EXPECT_EQ(events_, Events{PageEvent::kPret});
  EXPECT_EQ(Title(), L"Accueil");
  // The navigation still counts as under way: the page's title changes wait for a completion.
  runtime_.ChangeTitle(L"Nouveau");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"Accueil");
  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(Newest().navigations.back(), kSite) << "the cancelled address did not become the reload address";
}

TEST_F(WebViewTest, ReloadGoesToTheLastInSiteAddressThatLoaded) {
  StartSite();
  const std::wstring projects = L"https://app.quenlore.example/projets";
  runtime_.FollowLink(projects);
  RunUntilIdle();
  runtime_.FollowLink(L"about:blank");
  RunUntilIdle();
  scripted::Outcome redirected = Loaded(L"Données");
  redirected.final_address = L"data:text/html,x";
  runtime_.SetOutcome(L"https://app.quenlore.example/exporter", redirected);
  runtime_.FollowLink(L"https://app.quenlore.example/exporter");
  RunUntilIdle();
  EXPECT_EQ(events_, (Events{PageEvent::kPret, PageEvent::kPret, PageEvent::kPret, PageEvent::kPret}));

  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(Newest().navigations, (std::vector<std::wstring>{kSite, projects}));
}

TEST_F(WebViewTest, TitleFollowsThePageOnlyBetweenNavigations) {
  const std::wstring slow = L"https://quenlore.example/lent";
  scripted::Outcome outcome = Loaded(L"Lent");
  outcome.duration = 500 * kMs;
  runtime_.SetOutcome(slow, outcome);
  runtime_.SetDefaultOutcome(Loaded(L"Accueil"));
  StartSite();

  runtime_.ChangeTitle(L"Tableau");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"Tableau");
  runtime_.ChangeTitle(L"");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"");

  runtime_.FollowLink(slow);
  RunUntilIdle();
  runtime_.ChangeTitle(L"Pendant");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"");
  win32model::AdvanceBy(500 * kMs);
  EXPECT_EQ(Title(), L"Lent");

  runtime_.SetOutcome(slow, Failed(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED));
  runtime_.FollowLink(slow);
  RunUntilIdle();
  runtime_.ChangeTitle(L"Après l'échec");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"");
}

TEST_F(WebViewTest, NavigationsLeaveTheSiteOnlyThroughTheSystem) {
  StartSite();
  OpenerLog log;
  const struct {
    const wchar_t* address;
    bool cancelled;
  } cases[] = {
      {L"https://app.quenlore.example/factures", false},
      {L"about:blank", false},
      {L"DATA:text/html,x", false},
      {L"blob:https://app.quenlore.example/1", false},
      {L"https://example.org/doc", true},
      {L"mailto:contact@example.org", true},
      {L"file:///etc/passwd", true},
      {L"https://quenlore.example@evil.example/", true},
  };
  for (const auto& c : cases) runtime_.FollowLink(c.address);
  RunUntilIdle();
  const auto starts = Newest().starts;
  ASSERT_EQ(starts.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(starts[i + 1].address, cases[i].address);
    EXPECT_EQ(starts[i + 1].cancelled, cases[i].cancelled) << starts[i + 1].address;
  }
  EXPECT_THAT(log.Take(),
              testing::UnorderedElementsAreArray(std::vector<std::string>{
                  "https://example.org/doc", "mailto:contact@example.org", "https://quenlore.example@evil.example/"}));
}

TEST_F(WebViewTest, NewWindowsNeverOpen) {
  StartSite();
  OpenerLog log;
  const std::wstring invoices = L"https://app.quenlore.example/factures";
  runtime_.OpenWindow(invoices);
  runtime_.OpenWindow(L"mailto:contact@example.org");
  runtime_.OpenWindow(L"ms-settings:privacy");
  RunUntilIdle();
  for (const auto& request : Newest().new_windows) EXPECT_TRUE(request.cancelled) << request.address;
  EXPECT_EQ(Newest().navigations, (std::vector<std::wstring>{kSite, invoices}));
  EXPECT_THAT(log.Take(), testing::UnorderedElementsAreArray(std::vector<std::string>{"mailto:contact@example.org"}));
}

// Zoom: the user's zoom is kept per site, for the next visit and the next start.

TEST_F(WebViewTest, TheUsersZoomComesBackForItsSiteOnly) {
  const std::wstring projects = L"https://app.quenlore.example/projets";
  const std::wstring other_site = L"https://docs.quenlore.example/guide";
  StartSite();
  EXPECT_EQ(Newest().zoom_factor, 1.0);

  runtime_.ZoomByUser(1.5);
  RunUntilIdle();
  runtime_.FollowLink(projects);
  RunUntilIdle();
  EXPECT_EQ(Newest().zoom_factor, 1.5) << "same site";
  runtime_.FollowLink(other_site);
  RunUntilIdle();
  EXPECT_EQ(Newest().zoom_factor, 1.0) << "another site, never zoomed";
  runtime_.ZoomByUser(0.8);
  RunUntilIdle();
  runtime_.FollowLink(L"about:blank");
  RunUntilIdle();
  runtime_.ZoomByUser(3.0);  // on a page of no site: kept nowhere
  RunUntilIdle();
  runtime_.FollowLink(projects);
  RunUntilIdle();
  EXPECT_EQ(Newest().zoom_factor, 1.5);

  // The next start opens each site at its zoom before its first page loads.
  for (const auto& [address, zoom] : {std::pair{kSite, 1.5}, std::pair{other_site, 0.8}}) {
    runtime_.Reset();
    MakeHost();
    StartSite(address);
    ASSERT_EQ(Newest().navigations.size(), 1u);
    EXPECT_EQ(Newest().zoom_factor, zoom) << std::string(address.begin(), address.end());
  }
}

TEST_F(WebViewTest, AStoredZoomThatIsNotOneOfOursCountsAsNone) {
  const std::wstring key = site_zoom::KeyName();
  const std::wstring origin = *OriginOf(kSite);
  for (const DWORD percent : {DWORD{0}, DWORD{24}, DWORD{501}, DWORD{0xFFFFFFFF}}) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), origin.c_str(), REG_DWORD, &percent, sizeof(percent));
    runtime_.Reset();
    MakeHost();
    StartSite();
    EXPECT_EQ(Newest().zoom_factor, 1.0) << percent;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), origin.c_str(), REG_SZ, L"150", 8);
  runtime_.Reset();
  MakeHost();
  StartSite();
  EXPECT_EQ(Newest().zoom_factor, 1.0) << "text";
}

// Policies.

TEST_F(WebViewTest, PoliciesReachTheSettingsAndTheProfile) {
  StartSite();
  EXPECT_EQ(Newest().download_folder, L"") << "the runtime's own folder by default";
  Policies policies;
  policies.password_manager_enabled = false;
  policies.download_directory = L"/srv/cabinet/telechargements";
  runtime_.Reset();
  MakeHost({}, policies);
  StartSite();
  EXPECT_EQ(Newest().password_autosave, FALSE);
  EXPECT_EQ(Newest().general_autofill, FALSE);
  EXPECT_EQ(Newest().download_folder, policies.download_directory);
}

TEST_F(WebViewTest, SignInPagesPassThroughTheWindowAndAreKeptForNothing) {
  const std::wstring sign_in = L"https://login.example.com/authorize?client=tesse";
  const std::wstring callback = L"https://login.example.com/retour";
  const std::wstring signed_in = L"https://app.quenlore.example/connecte";
  scripted::Outcome back = Loaded(L"Connecté");
  back.final_address = signed_in;
  runtime_.SetOutcome(callback, back);
  Policies policies;
  policies.sign_in_origins = {L"https://login.example.com:443/"};
  MakeHost({}, policies);
  StartSite();
  OpenerLog log;
  runtime_.ZoomByUser(1.5);
  RunUntilIdle();

  runtime_.FollowLink(sign_in);
  RunUntilIdle();
  EXPECT_EQ(Newest().zoom_factor, 1.0) << "a sign-in page takes no zoom of the service's";
  runtime_.ZoomByUser(2.0);
  RunUntilIdle();
  EXPECT_FALSE(site_zoom::Load(L"https://login.example.com:443/").has_value()) << "nor keeps one of its own";
  runtime_.OpenWindow(L"https://login.example.com/autre-compte");
  runtime_.FollowLink(L"https://aide.example.org/connexion");
  RunUntilIdle();
  EXPECT_THAT(log.Take(), testing::ElementsAre("https://aide.example.org/connexion"));
  EXPECT_FALSE(host_->OpenAddress(sign_in)) << "a second start cannot open it";

  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(Newest().navigations, (std::vector<std::wstring>{kSite, L"https://login.example.com/autre-compte", kSite}))
      << "the address to load again stays the service's";

  runtime_.FollowLink(callback);
  RunUntilIdle();
  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(Newest().navigations.back(), signed_in) << "the redirect back landed in the site";
  runtime_.FollowLink(L"https://app.quenlore.example/projets");
  RunUntilIdle();
  EXPECT_EQ(Newest().zoom_factor, 1.5) << "the site's zoom, kept through the sign-in";
}

// Full screen: the host only reports the wish; the main window carries it out (host_window_wiring_test).

class FullScreenTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    StartSite();
    host_->SetSiteShown(true);
    reports_.full_screen.clear();
  }
};

TEST_F(FullScreenTest, EachFreshF11PressAsksForAToggleWhileRepeatsAndOtherKeysDoNot) {
  const struct {
    UINT key;
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    bool repeat;
    bool handled;
    bool toggles;
  } presses[] = {
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, true, true},
      // Held down: the repeats are taken from the page but change nothing.
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, true, true, false},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, true, true, false},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, false, false, false},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, true, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, false, true, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, true, true, false},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP, false, false, false},
      {VK_F5, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, false, false},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, true, true},
  };
  for (const auto& press : presses) {
    reports_.full_screen.clear();
    runtime_.PressKey(press.key, press.kind, press.repeat);
    RunUntilIdle();
    SCOPED_TRACE(testing::Message() << "key " << press.key << " kind " << press.kind << " repeat " << press.repeat);
    EXPECT_EQ(Newest().keys.back().handled, press.handled);
    EXPECT_EQ(reports_.full_screen, press.toggles ? Wishes{FullScreenWish::kToggle} : Wishes{});
  }
}

TEST_F(FullScreenTest, ThePageEntersAndLeaves) {
  runtime_.SetFullScreenElement(true);
  RunUntilIdle();
  EXPECT_EQ(reports_.full_screen, Wishes{FullScreenWish::kOn});
  runtime_.SetFullScreenElement(false);
  RunUntilIdle();
  EXPECT_EQ(reports_.full_screen, (Wishes{FullScreenWish::kOn, FullScreenWish::kOff}));
}

TEST_F(FullScreenTest, HidingTheSiteOrAFailedLoadAsksToLeaveFullScreenFirst) {
  host_->SetSiteShown(false);
  EXPECT_EQ(reports_.full_screen, Wishes{FullScreenWish::kOff});
  EXPECT_TRUE(IsWindowVisible(ui_view_));
  EXPECT_EQ(GetFocus(), ui_view_);

  host_->SetSiteShown(true);
  reports_.full_screen.clear();
  runtime_.SetDefaultOutcome(Failed(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED));
  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(reports_.full_screen, Wishes{FullScreenWish::kOff});
  EXPECT_FALSE(host_->site_shown());
  EXPECT_FALSE(Newest().visible);
  EXPECT_EQ(events_.back(), PageEvent::kHorsLigne);
}

// Recovery.

TEST_F(WebViewTest, ARenderProcessThatExitsOrHangsIsReloadedInPlace) {
  StartSite();
  const std::wstring projects = L"https://app.quenlore.example/projets";
  runtime_.FollowLink(projects);
  RunUntilIdle();
  for (const auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE}) {
    runtime_.FailProcess(kind);
    RunUntilIdle();
  }
  for (int kind = 3; kind <= 9; ++kind) runtime_.FailProcess(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind));
  RunUntilIdle();
  const scripted::ViewRecord view = Newest();
  EXPECT_EQ(view.reloads, 2);
  EXPECT_EQ(view.starts.back().address, projects);
  EXPECT_EQ(runtime_.Views().size(), 1u);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), PageEvent::kHorsLigne), 0);
}

// A page that brings its render process down each time it loads.
TEST_F(WebViewTest, ARenderProcessThatKeepsFailingTakesTheSiteOfflineAndARetryStartsAfresh) {
  const struct {
    const char* name;
    win32model::Micros interval;
    int failures;
    int reloads;
    bool offline;
  } cases[] = {
      {"three within a minute, then a fourth", 15'000 * kMs, 4, 3, true},
      {"never three in a minute", 20'000 * kMs, 10, 10, false},
      {"all at once", 0, 6, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHost();
    StartSite();
    host_->SetSiteShown(true);
    RunUntilIdle();
    events_.clear();
    for (int i = 0; i < c.failures; ++i) {
      if (i > 0) win32model::AdvanceBy(c.interval);
      runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      RunUntilIdle();
    }
    EXPECT_EQ(Newest().reloads, c.reloads);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), PageEvent::kHorsLigne), c.offline ? 1 : 0);
    EXPECT_EQ(host_->site_shown(), !c.offline);
    if (!c.offline) continue;
    EXPECT_FALSE(Newest().visible);
    EXPECT_TRUE(IsWindowVisible(ui_view_));
    EXPECT_EQ(Title(), L"");

    // The offline screen's retry navigates again and allows as many reloads as at first.
    const std::size_t navigations = Newest().navigations.size();
    host_->Reload();
    RunUntilIdle();
    EXPECT_EQ(Newest().navigations.size(), navigations + 1);
    EXPECT_EQ(events_.back(), PageEvent::kPret);
    for (int i = 0; i < 3; ++i) {
      runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      RunUntilIdle();
    }
    EXPECT_EQ(Newest().reloads, c.reloads + 3);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), PageEvent::kHorsLigne), 1);
  }
}

TEST_F(FullScreenTest, ABrowserExitRebuildsTheWebViewHiddenAfterBringingBackTheUiView) {
  SetFocus(parent_);
  events_.clear();

  runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  RunUntilIdle();

  EXPECT_EQ(reports_.full_screen, Wishes{FullScreenWish::kOff});
  EXPECT_FALSE(host_->site_shown());
  EXPECT_TRUE(IsWindowVisible(ui_view_));
  EXPECT_EQ(GetFocus(), ui_view_);
  const auto views = runtime_.Views();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0].closed);
  EXPECT_FALSE(views[0].visible);
  EXPECT_FALSE(views[1].closed);
  EXPECT_FALSE(views[1].visible);
  EXPECT_EQ(views[1].navigations, std::vector<std::wstring>{kSite});
  EXPECT_EQ(runtime_.Environments().size(), 2u);
  EXPECT_EQ(events_, (Events{PageEvent::kHorsLigne, PageEvent::kPret}));
}

// As when two exit messages are handled before the first new environment arrives.
TEST_F(WebViewTest, RecreatingTwiceBeforeTheNewEnvironmentArrivesMakesOneWebView) {
  StartSite();
  events_.clear();
  host_->RecreateAfterBrowserExit();
  host_->RecreateAfterBrowserExit();
  RunUntilIdle();
  const auto views = runtime_.Views();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0].closed);
  EXPECT_FALSE(views[1].closed);
  EXPECT_EQ(events_, (Events{PageEvent::kHorsLigne, PageEvent::kHorsLigne, PageEvent::kPret}));
}

// Caption colour.

TEST(ProbeScript, IsTheExactText) {
  EXPECT_EQ(std::wstring_view(kProbeScript).size(), 298u);
  EXPECT_TRUE(std::wstring_view(kProbeScript).find(L"/rgba?\\(([^)]+)\\)/") != std::wstring_view::npos);
}

TEST_F(WebViewTest, TheProbeRunsOnlyWhileTheSiteIsShown) {
  StartSite();
  host_->ProbePageColour();
  runtime_.ChangeHistory();
  RunUntilIdle();
  EXPECT_TRUE(Newest().scripts.empty());

  host_->SetSiteShown(true);
  ASSERT_EQ(Newest().scripts.size(), 1u);
  EXPECT_EQ(Newest().scripts[0], kProbeScript);
  runtime_.ChangeHistory();
  RunUntilIdle();
  host_->ProbePageColour();
  runtime_.FollowLink(L"https://app.quenlore.example/projets");
  RunUntilIdle();
  EXPECT_EQ(Newest().scripts.size(), 4u);
}

TEST_F(WebViewTest, AProbeResultIsReportedOnlyWhenItIsAColourOfAShownPage) {
  StartSite();
  host_->SetSiteShown(true);
  RunUntilIdle();
  reports_.colours.clear();
  const struct {
    HRESULT result;
    const wchar_t* json;
    std::vector<COLORREF> reported;
  } cases[] = {
      {S_OK, L"\"\"", {}},
      {S_OK, L"null", {}},
      {S_OK, L"\"256,-1,300\"", {}},
      {S_OK, L"\"1,2,3\" and more", {}},
      {E_FAIL, L"\"247,245,242\"", {}},
      {S_OK, L"\"247,245,242\"", {0x00F2F5F7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.json);
    reports_.colours.clear();
    runtime_.SetScriptResult(c.result, c.json);
    host_->ProbePageColour();
    RunUntilIdle();
    EXPECT_EQ(reports_.colours, c.reported);
  }

  // A result that arrives after the site was hidden is nobody's.
  reports_.colours.clear();
  runtime_.SetScriptResult(S_OK, L"\"255,255,255\"");
  host_->ProbePageColour();
  host_->SetSiteShown(false);
  RunUntilIdle();
  EXPECT_TRUE(reports_.colours.empty());
}

}  // namespace
}  // namespace webview_test

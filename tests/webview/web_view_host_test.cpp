// WebViewHost over the scripted runtime: creation, page events, full screen, recovery and the caption.
#include <sys/stat.h>

#include "navigation_policy.h"
#include "web_view_fixture.h"

namespace webview_test {
namespace {

using Events = std::vector<std::wstring>;

constexpr DWORD kCaption = 35;
constexpr DWORD kBorder = 34;
constexpr DWORD kText = 36;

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
                                      "AcceleratorKeyPressed", "ProcessFailed"}));
  RECT client{};
  GetClientRect(parent_, &client);
  EXPECT_EQ(view.bounds.right, client.right);
  EXPECT_EQ(view.bounds.bottom, client.bottom);
  EXPECT_EQ(view.navigations, std::vector<std::wstring>{kSite});
  EXPECT_EQ(events_, Events{L"pret"});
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
  EXPECT_EQ(events_, Events{L"pret"});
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
  EXPECT_EQ(events_, Events{L"pret"});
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
    EXPECT_EQ(events_, Events{L"composantAbsent"});

    host_->Reload();
    RunUntilIdle();
    EXPECT_EQ(events_, (Events{L"composantAbsent", L"pret"}));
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
  EXPECT_EQ(events_, Events{L"composantAbsent"});
  host_->Reload();
  EXPECT_EQ(events_, (Events{L"composantAbsent", L"composantAbsent"}));

  setenv("QUENLORE_WEBVIEW_RUNTIME", QT_SCRIPTED_RUNTIME, 1);
  host_->Reload();
  RunUntilIdle();
  EXPECT_EQ(events_.back(), L"pret");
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
      SetWindowTextW(parent_, L"");
      MakeHost();
      scripted::Outcome outcome = Failed(static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(c.status), http_status);
      outcome.success = c.success;
      outcome.title = L"Page";
      runtime_.SetDefaultOutcome(outcome);
      host_->SetSiteShown(true);
      StartSite();
      const bool loaded = c.expect == kLoaded || (c.expect == kLoadedWithHttp && http_status != 0);
      EXPECT_EQ(events_, Events{loaded ? L"pret" : L"horsLigne"});
      EXPECT_EQ(Title(), loaded ? L"Page" : L"Quenlore Tesse");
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
  EXPECT_EQ(events_, Events{L"pret"});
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
  EXPECT_EQ(events_, (Events{L"pret", L"pret", L"pret", L"pret"}));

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
  EXPECT_EQ(Title(), L"Quenlore Tesse");

  runtime_.FollowLink(slow);
  RunUntilIdle();
  runtime_.ChangeTitle(L"Pendant");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"Quenlore Tesse");
  win32model::AdvanceBy(500 * kMs);
  EXPECT_EQ(Title(), L"Lent");

  runtime_.SetOutcome(slow, Failed(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED));
  runtime_.FollowLink(slow);
  RunUntilIdle();
  runtime_.ChangeTitle(L"Après l'échec");
  RunUntilIdle();
  EXPECT_EQ(Title(), L"Quenlore Tesse");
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

// Full screen.

class FullScreenTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    StartSite();
    host_->SetSiteShown(true);
    before_ = win32model::StateOf(parent_).value();
  }
  bool IsFullScreenWindow() const {
    const auto state = win32model::StateOf(parent_).value();
    const RECT& r = state.rect;
    return (state.style & WS_CAPTION) == 0 && r.left == 0 && r.top == 0 && r.right == 1920 && r.bottom == 1080;
  }
  void ExpectRestored() const {
    const auto state = win32model::StateOf(parent_).value();
    EXPECT_EQ(state.style, before_.style);
    EXPECT_EQ(state.show_state, before_.show_state);
    EXPECT_EQ(state.rect.left, before_.rect.left);
    EXPECT_EQ(state.rect.right, before_.rect.right);
    EXPECT_EQ(state.rect.bottom, before_.rect.bottom);
  }

  win32model::WindowState before_;
};

TEST_F(FullScreenTest, EachFreshF11PressTogglesWhileRepeatsAndOtherKeysDoNot) {
  const struct {
    UINT key;
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    bool repeat;
    bool handled;
    bool full_screen_after;
  } presses[] = {
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, true, true},
      // Held down: the repeats are taken from the page but change nothing.
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, true, true, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, true, true, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, false, false, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, true, false},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, false, true, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, true, true, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP, false, false, true},
      {VK_F5, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, false, true},
      {VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, false, true, false},
  };
  for (const auto& press : presses) {
    runtime_.PressKey(press.key, press.kind, press.repeat);
    RunUntilIdle();
    SCOPED_TRACE(testing::Message() << "key " << press.key << " kind " << press.kind << " repeat " << press.repeat);
    EXPECT_EQ(Newest().keys.back().handled, press.handled);
    EXPECT_EQ(host_->IsFullScreen(), press.full_screen_after);
    EXPECT_EQ(IsFullScreenWindow(), press.full_screen_after);
  }
  ExpectRestored();
}

TEST_F(FullScreenTest, ThePageEntersAndLeavesAndThePlacementFromBeforeIsKept) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(parent_, &placement);

  runtime_.SetFullScreenElement(true);
  RunUntilIdle();
  EXPECT_TRUE(host_->IsFullScreen());
  EXPECT_TRUE(IsFullScreenWindow());
  // What the main window stores when it is closed now.
  const WINDOWPLACEMENT& saved = host_->SavedPlacement();
  EXPECT_EQ(saved.length, 44u);
  EXPECT_EQ(saved.showCmd, placement.showCmd);
  EXPECT_EQ(saved.rcNormalPosition.left, placement.rcNormalPosition.left);
  EXPECT_EQ(saved.rcNormalPosition.right, placement.rcNormalPosition.right);
  EXPECT_EQ(saved.rcNormalPosition.bottom, placement.rcNormalPosition.bottom);
  EXPECT_EQ(Newest().bounds.right, 1920) << "the web view follows the size change";

  runtime_.SetFullScreenElement(false);
  RunUntilIdle();
  EXPECT_FALSE(host_->IsFullScreen());
  ExpectRestored();
}

TEST_F(FullScreenTest, LeavingRestoresAMaximizedWindowMaximized) {
  ShowWindow(parent_, SW_MAXIMIZE);
  before_ = win32model::StateOf(parent_).value();
  ASSERT_EQ(before_.show_state, SW_SHOWMAXIMIZED);
  runtime_.SetFullScreenElement(true);
  RunUntilIdle();
  EXPECT_TRUE(IsFullScreenWindow());
  EXPECT_EQ(host_->SavedPlacement().showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  runtime_.SetFullScreenElement(false);
  RunUntilIdle();
  EXPECT_TRUE(IsZoomed(parent_));
  ExpectRestored();
}

TEST_F(FullScreenTest, HidingTheSiteOrAFailedLoadLeavesFullScreen) {
  runtime_.PressKey(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  RunUntilIdle();
  host_->SetSiteShown(false);
  EXPECT_FALSE(host_->IsFullScreen());
  ExpectRestored();
  EXPECT_TRUE(IsWindowVisible(ui_view_));
  EXPECT_EQ(GetFocus(), ui_view_);

  host_->SetSiteShown(true);
  runtime_.PressKey(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  RunUntilIdle();
  runtime_.SetDefaultOutcome(Failed(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED));
  host_->Reload();
  RunUntilIdle();
  EXPECT_FALSE(host_->IsFullScreen());
  EXPECT_FALSE(host_->site_shown());
  EXPECT_FALSE(Newest().visible);
  EXPECT_EQ(events_.back(), L"horsLigne");
  ExpectRestored();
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
  EXPECT_EQ(std::count(events_.begin(), events_.end(), L"horsLigne"), 0);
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
    EXPECT_EQ(std::count(events_.begin(), events_.end(), L"horsLigne"), c.offline ? 1 : 0);
    EXPECT_EQ(host_->site_shown(), !c.offline);
    if (!c.offline) continue;
    EXPECT_FALSE(Newest().visible);
    EXPECT_TRUE(IsWindowVisible(ui_view_));
    EXPECT_EQ(Title(), kProductTitle);

    // The offline screen's retry navigates again and allows as many reloads as at first.
    const std::size_t navigations = Newest().navigations.size();
    host_->Reload();
    RunUntilIdle();
    EXPECT_EQ(Newest().navigations.size(), navigations + 1);
    EXPECT_EQ(events_.back(), L"pret");
    for (int i = 0; i < 3; ++i) {
      runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
      RunUntilIdle();
    }
    EXPECT_EQ(Newest().reloads, c.reloads + 3);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), L"horsLigne"), 1);
  }
}

TEST_F(FullScreenTest, ABrowserExitRebuildsTheWebViewHiddenAfterBringingBackTheUiView) {
  runtime_.PressKey(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  RunUntilIdle();
  ASSERT_TRUE(host_->IsFullScreen());
  SetFocus(parent_);
  events_.clear();

  runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  RunUntilIdle();

  EXPECT_FALSE(host_->IsFullScreen());
  ExpectRestored();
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
  EXPECT_EQ(events_, (Events{L"horsLigne", L"pret"}));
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
  EXPECT_EQ(events_, (Events{L"horsLigne", L"horsLigne", L"pret"}));
}

// Caption colour.

TEST(ProbeScript, IsTheExactText) {
  EXPECT_EQ(std::wstring_view(kProbeScript).size(), 298u);
  EXPECT_TRUE(std::wstring_view(kProbeScript).find(L"/rgba?\\(([^)]+)\\)/") != std::wstring_view::npos);
}

TEST_F(WebViewTest, CaptionTextIsWhiteOnDarkCaptionsAndDarkOnLightOnes) {
  const struct {
    COLORREF caption;
    COLORREF text;
  } cases[] = {
      {kDarkInk, 0x00FFFFFF},   {0x00F2F5F7, kDarkInk},
      {0x00000000, 0x00FFFFFF}, {0x0000FF00, kDarkInk},  // green alone: 182
      {0x00FF00FF, 0x00FFFFFF},                          // red and blue: 73
      {0x00969696, kDarkInk},                            // grey 150 is not below the threshold
      {0x00959595, 0x00FFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.caption);
    host_->SetCaptionColour(c.caption);
    EXPECT_EQ(Dwm(kCaption), c.caption);
    EXPECT_EQ(Dwm(kBorder), c.caption);
    EXPECT_EQ(Dwm(kText), c.text);
  }
}

TEST_F(WebViewTest, TheSameCaptionColourAgainMakesNoAttributeCall) {
  host_->SetCaptionColour(kDarkInk);
  // Someone else changes the attributes; a call from the host would put them back.
  const COLORREF other = 0x00123456;
  for (const DWORD attribute : {kCaption, kBorder, kText}) {
    DwmSetWindowAttribute(parent_, attribute, &other, sizeof(other));
  }
  host_->SetCaptionColour(kDarkInk);
  for (const DWORD attribute : {kCaption, kBorder, kText}) EXPECT_EQ(Dwm(attribute), other);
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

TEST_F(WebViewTest, AProbeResultColoursTheCaptionOnlyWhenItIsAColourOfAShownPage) {
  StartSite();
  host_->SetSiteShown(true);
  RunUntilIdle();
  host_->SetCaptionColour(kDarkInk);
  const struct {
    HRESULT result;
    const wchar_t* json;
    COLORREF caption;
  } cases[] = {
      {S_OK, L"\"\"", kDarkInk},
      {S_OK, L"null", kDarkInk},
      {S_OK, L"\"256,-1,300\"", kDarkInk},
      {S_OK, L"\"1,2,3\" and more", kDarkInk},
      {E_FAIL, L"\"247,245,242\"", kDarkInk},
      {S_OK, L"\"247,245,242\"", 0x00F2F5F7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.json);
    runtime_.SetScriptResult(c.result, c.json);
    host_->ProbePageColour();
    RunUntilIdle();
    EXPECT_EQ(Dwm(kCaption), c.caption);
  }

  // A result that arrives after the site was hidden changes nothing, and hiding keeps the page's colour.
  host_->SetCaptionColour(kDarkInk);
  runtime_.SetScriptResult(S_OK, L"\"255,255,255\"");
  host_->ProbePageColour();
  host_->SetSiteShown(false);
  RunUntilIdle();
  EXPECT_EQ(Dwm(kCaption), kDarkInk);
}

}  // namespace
}  // namespace webview_test

/*
 * Runs the site in a WebView2 control inside the parent window and reports its state to a
 * delegate. Creation takes two asynchronous steps, environment then controller, after which
 * settings and handlers are applied and the current address is loaded. Navigation events decide
 * what loads here or opens outside, and a completed navigation leads to a loaded page or the
 * offline state. Reload and a rebuild both start from current_address_. Handlers reach the host
 * through a shared link that the destructor clears, and a creation number tells a stale completion
 * from the current one.
 */
#include "web_view_host.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "navigation_policy.h"
#include "page_colour.h"
#include "protocol/product.h"
#include "site_zoom.h"
#include "webview2/com_callback.h"
#include "webview2/text.h"

using protocol::PageEvent;
using webview2::ComPtr;
using webview2::ReadText;

namespace {

constexpr wchar_t kLanguage[] = L"fr-FR";
constexpr COREWEBVIEW2_COLOR kOpaqueWhite = {255, 255, 255, 255};

// Local AppData followed by the product's folder; empty when the known folder is unavailable.
std::wstring UserDataFolder() {
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)) && local != nullptr &&
      local[0] != L'\0') {
    // A backslash on Windows and a slash elsewhere, so the folder name fits the platform it runs
    // on.
    const auto separator = static_cast<wchar_t>(std::filesystem::path::preferred_separator);
    folder = std::wstring(local) + separator + protocol::kProductTitleWide;
  }
  // The buffer has to be released whether or not the call succeeded; CoTaskMemFree accepts null.
  CoTaskMemFree(local);
  return folder;
}

// Whether a completed navigation that is not a success still shows the server's page.
bool CountsAsLoaded(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  if (success) return true;
  // The listed errors count as failures whatever the HTTP status. For the rest a status decides: a
  // 404 with its own error page has status 404 and counts as loaded, while an unknown error with
  // status 0 does not.
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return false;
    default:
      return http_status != 0;
  }
}

bool IsLocalScheme(std::wstring_view address) {
  // Schemes are case-insensitive, so "About:blank" must match as well.
  const std::wstring lower = LowerCase(address);
  return StartsWith(lower, L"about:") || StartsWith(lower, L"data:") || StartsWith(lower, L"blob:");
}

// How many frames the view has drawn, where it says.
std::optional<ULONGLONG> FramesDrawn(const webview2::ComPtr<ICoreWebView2>& view) {
  const auto frames = view.As<IQuenloreViewFrames>();
  ULONGLONG drawn = 0;
  // A view without this interface gives no count, which ProbePageColourIfDrawn takes as a reason
  // to probe.
  if (!frames || FAILED(frames->get_FramesDrawn(&drawn))) return std::nullopt;
  return drawn;
}

}  // namespace

// Shared by the host and its handlers. It outlives the host as long as a handler holds it, so a
// late callback can still read the pointer and find it null.
struct WebViewHost::Link {
  WebViewHost* host;
};

// A handler calling `function(host, arguments...)` while this host lives, and answering S_OK after.
template <typename Handler, typename Function>
ComPtr<Handler> WebViewHost::Bind(Function function) {
  // Captures a copy of the shared link and not `this`, which could dangle once the host is gone.
  // The test needs no lock because WebView2 calls its handlers on the thread that created the
  // view.
  return webview2::MakeCallback<Handler>([link = link_, function](auto... arguments) -> HRESULT {
    if (link->host == nullptr) return S_OK;
    return function(*link->host, arguments...);
  });
}

// site_ reads the policies before policies_ moves them away. Members are initialised in the order
// of their declaration, so site_ must stay declared ahead of policies_.
WebViewHost::WebViewHost(HWND parent, HWND ui_view, WebViewHostDelegate& delegate, Policies policies)
    : parent_(parent),
      ui_view_(ui_view),
      delegate_(delegate),
      site_(policies.sign_in_origins),
      policies_(std::move(policies)),
      link_(std::make_shared<Link>(Link{this})) {}

WebViewHost::~WebViewHost() {
  // Cleared before Close, so that an event raised while closing finds no host instead of one half
  // destroyed.
  link_->host = nullptr;
  if (controller_) controller_->Close();
}

void WebViewHost::Start(std::wstring_view address, std::wstring_view agent) {
  site_.SetStartAddress(address);
  // An address already set through OpenAddress wins over the start address.
  if (current_address_.empty()) current_address_ = address;
  agent_ = agent;
  started_ = true;
  // While creation is held, only the wish is recorded in started_, and AllowCreation does the work
  // later. The two calls can therefore come in either order, and creating_ prevents a second
  // creation while one is running.
  if (!controller_ && !creating_ && !creation_held_) CreateEnvironment();
}

void WebViewHost::AllowCreation() {
  creation_held_ = false;
  if (started_ && !controller_ && !creating_) CreateEnvironment();
}

void WebViewHost::CreateEnvironment() {
  creating_ = true;
  // Each creation takes a new number, which its completions carry. If creation 2 starts while 1 is
  // unfinished, the completion bearing 1 no longer matches and can't disturb the newer one.
  const unsigned creation = ++creation_;
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  if (SUCCEEDED(CreateCoreWebView2EnvironmentOptions(options.Receive())) && options) options->put_Language(kLanguage);
  const std::wstring folder = UserDataFolder();
  const auto handler = Bind<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [creation](WebViewHost& host, HRESULT result, ICoreWebView2Environment* environment) {
        return creation == host.creation_ ? host.OnEnvironmentCreated(result, environment) : S_OK;
      });
  // A null folder leaves WebView2 to pick its default data folder, and null options mean its
  // default settings, so failing to get either does not prevent the creation.
  const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.empty() ? nullptr : folder.c_str(),
                                                                  options.Get(), handler.Get());
  if (FAILED(result)) CreationFailed();
}

HRESULT WebViewHost::OnEnvironmentCreated(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    CreationFailed();
    return S_OK;
  }
  environment_ = ComPtr(environment);
  // Copied for the second step too, since a newer creation may begin before the controller
  // arrives. OnEnvironmentCreated is reached just for the current number, so creation_ is the
  // right one here.
  const unsigned creation = creation_;
  const HRESULT call = environment_->CreateCoreWebView2Controller(
      parent_,
      Bind<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>([creation](WebViewHost& host, HRESULT result,
                                                                                 ICoreWebView2Controller* controller) {
        if (creation == host.creation_) return host.OnControllerCreated(result, controller);
        // A web view nobody asked for any more.
        if (controller != nullptr) controller->Close();
        return S_OK;
      }).Get());
  // A call that fails at once is settled here. Otherwise creating_ stays set until
  // OnControllerCreated clears it.
  if (FAILED(call)) CreationFailed();
  return call;
}

HRESULT WebViewHost::OnControllerCreated(HRESULT result, ICoreWebView2Controller* controller) {
  creating_ = false;
  if (FAILED(result) || controller == nullptr) {
    delegate_.OnPageEvent(PageEvent::kComposantAbsent);
    return S_OK;
  }
  // One that gave no view earlier is still held; it goes for good.
  if (controller_) controller_->Close();
  controller_ = ComPtr(controller);
  probed_frames_.reset();  // a new view counts its own frames
  if (FAILED(controller_->get_CoreWebView2(core_webview_.Receive())) || !core_webview_) {
    // The controller stays in controller_ without a view. Reload tests core_webview_ and not
    // controller_, so a retry creates a new pair, and the old controller is closed when its
    // successor arrives.
    core_webview_.Reset();
    delegate_.OnPageEvent(PageEvent::kComposantAbsent);
    return S_OK;
  }
  // SetSiteShown may have run before there was a controller; the wish it recorded takes effect
  // here.
  controller_->put_IsVisible(site_shown_ ? TRUE : FALSE);
  if (const auto controller2 = controller_.As<ICoreWebView2Controller2>()) {
    controller2->put_DefaultBackgroundColor(kOpaqueWhite);
  }
  // Settings, download folder, handlers and bounds all come before Navigate, so that the first
  // page already loads under the policies and its navigation events reach the host.
  ApplySettings();
  ApplyDownloadFolder();
  AddEventHandlers();
  Resize();
  core_webview_->Navigate(current_address_.c_str());
  return S_OK;
}

void WebViewHost::CreationFailed() {
  creating_ = false;
  delegate_.OnPageEvent(PageEvent::kComposantAbsent);
}

void WebViewHost::ApplySettings() {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(core_webview_->get_Settings(settings.Receive())) || !settings) return;
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(TRUE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  settings->put_AreDefaultScriptDialogsEnabled(TRUE);
  settings->put_AreDevToolsEnabled(FALSE);
  // Each later settings interface is queried and may be missing in an older runtime; its options
  // are then skipped and the rest still apply.
  if (const auto settings2 = settings.As<ICoreWebView2Settings2>(); settings2 && !agent_.empty()) {
    const std::wstring default_agent = ReadText([&](LPWSTR* text) { return settings2->get_UserAgent(text); });
    // The agent is added after the default one, not put in its place: default "D" and agent "A"
    // give "D A (Windows)".
    settings2->put_UserAgent((default_agent + L" " + agent_ + L" (Windows)").c_str());
  }
  if (const auto settings4 = settings.As<ICoreWebView2Settings4>()) {
    // One policy governs both the saving of passwords and the general form autofill.
    const BOOL offered = policies_.password_manager_enabled ? TRUE : FALSE;
    settings4->put_IsPasswordAutosaveEnabled(offered);
    settings4->put_IsGeneralAutofillEnabled(offered);
  }
}

void WebViewHost::ApplyDownloadFolder() {
  if (policies_.download_directory.empty()) return;
  // The profile is reached through this later interface; without it the view keeps its own default
  // folder.
  const auto view13 = core_webview_.As<ICoreWebView2_13>();
  ComPtr<ICoreWebView2Profile> profile;
  if (!view13 || FAILED(view13->get_Profile(profile.Receive())) || !profile) return;
  profile->put_DefaultDownloadFolderPath(policies_.download_directory.c_str());
}

void WebViewHost::AddEventHandlers() {
  // Handlers stay for the view's life; Close ends them.
  EventRegistrationToken token{};
  // One token receives each registration in turn and is overwritten by the next, so a handler that
  // had to be removed early would need a token of its own.
  core_webview_->add_NavigationStarting(
      Bind<ICoreWebView2NavigationStartingEventHandler>([](WebViewHost& host, ICoreWebView2*,
                                                           ICoreWebView2NavigationStartingEventArgs* args) {
        host.OnNavigationStarting(args);
        return S_OK;
      }).Get(),
      &token);
  core_webview_->add_NavigationCompleted(
      Bind<ICoreWebView2NavigationCompletedEventHandler>([](WebViewHost& host, ICoreWebView2* sender,
                                                            ICoreWebView2NavigationCompletedEventArgs* args) {
        host.OnNavigationCompleted(sender, args);
        return S_OK;
      }).Get(),
      &token);
  core_webview_->add_NewWindowRequested(
      Bind<ICoreWebView2NewWindowRequestedEventHandler>([](WebViewHost& host, ICoreWebView2* sender,
                                                           ICoreWebView2NewWindowRequestedEventArgs* args) {
        host.OnNewWindowRequested(sender, args);
        return S_OK;
      }).Get(),
      &token);
  core_webview_->add_DocumentTitleChanged(
      Bind<ICoreWebView2DocumentTitleChangedEventHandler>([](WebViewHost& host, ICoreWebView2* sender, IUnknown*) {
        host.OnDocumentTitleChanged(sender);
        return S_OK;
      }).Get(),
      &token);
  core_webview_->add_HistoryChanged(
      Bind<ICoreWebView2HistoryChangedEventHandler>([](WebViewHost& host, ICoreWebView2*, IUnknown*) {
        host.ProbePageColour();
        return S_OK;
      }).Get(),
      &token);
  core_webview_->add_ContainsFullScreenElementChanged(
      Bind<ICoreWebView2ContainsFullScreenElementChangedEventHandler>([](WebViewHost& host, ICoreWebView2* sender,
                                                                         IUnknown*) {
        BOOL contains = FALSE;
        // When the state can't be read, the page counts as not full screen, so the window isn't
        // left covering the desktop.
        if (sender == nullptr || FAILED(sender->get_ContainsFullScreenElement(&contains))) contains = FALSE;
        host.delegate_.OnFullScreenWanted(contains == TRUE ? FullScreenWish::kOn : FullScreenWish::kOff);
        return S_OK;
      }).Get(),
      &token);
  controller_->add_AcceleratorKeyPressed(
      Bind<ICoreWebView2AcceleratorKeyPressedEventHandler>([](WebViewHost& host, ICoreWebView2Controller*,
                                                              ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        host.OnAcceleratorKeyPressed(args);
        return S_OK;
      }).Get(),
      &token);
  controller_->add_ZoomFactorChanged(
      Bind<ICoreWebView2ZoomFactorChangedEventHandler>([](WebViewHost& host, ICoreWebView2Controller*, IUnknown*) {
        host.OnZoomChanged();
        return S_OK;
      }).Get(),
      &token);
  core_webview_->add_ProcessFailed(
      Bind<ICoreWebView2ProcessFailedEventHandler>([](WebViewHost& host, ICoreWebView2* sender,
                                                      ICoreWebView2ProcessFailedEventArgs* args) {
        host.OnProcessFailed(sender, args);
        return S_OK;
      }).Get(),
      &token);
}

void WebViewHost::Resize() {
  // Nothing is lost when there is no controller yet: OnControllerCreated calls this again with the
  // size of that moment.
  if (!controller_) return;
  RECT bounds{};
  GetClientRect(parent_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebViewHost::NotifyParentMoved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebViewHost::FocusWebView() {
  // While the site is hidden the focus stays where it is, since the web view could not show what
  // is typed.
  if (controller_ && site_shown_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
  if (args == nullptr) return;
  const std::wstring address = ReadText([&](LPWSTR* text) { return args->get_Uri(text); });
  // Addresses of the site and local ones load here; others are cancelled and handed to
  // OpenOutside. navigation_pending_ is set only for those that go on, so a cancelled link leaves
  // title changes of the current page reported.
  if (site_.LoadsInWindow(address) || IsLocalScheme(address)) {
    navigation_pending_ = true;
    ApplySiteZoom(address);
    return;
  }
  args->put_Cancel(TRUE);
  OpenOutside(address);
}

void WebViewHost::OnNewWindowRequested(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (args == nullptr) return;
  const std::wstring address = ReadText([&](LPWSTR* text) { return args->get_Uri(text); });
  // Set for both outcomes, which keeps WebView2 from opening a window of its own. An address of
  // the site then replaces the current page, and another one opens outside.
  args->put_Handled(TRUE);
  if (site_.LoadsInWindow(address)) {
    if (sender != nullptr) sender->Navigate(address.c_str());
  } else {
    OpenOutside(address);
  }
}

void WebViewHost::OnNavigationCompleted(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args) {
  if (args == nullptr) return;
  BOOL success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (FAILED(args->get_IsSuccess(&success))) success = FALSE;
  if (FAILED(args->get_WebErrorStatus(&status))) status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  // A cancelled navigation, refused by OnNavigationStarting or overtaken by a newer one, says
  // nothing about the page. Returning before the flag is cleared leaves a newer navigation
  // pending, and the offline screen does not appear.
  if (!success && status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) return;
  navigation_pending_ = false;

  // Stays 0 when the status can't be read, in which case CountsAsLoaded accepts nothing but a
  // plain success.
  int http_status = 0;
  if (const auto args2 = ComPtr(args).As<ICoreWebView2NavigationCompletedEventArgs2>()) {
    if (FAILED(args2->get_HttpStatusCode(&http_status))) http_status = 0;
  }

  if (CountsAsLoaded(success, status, http_status)) {
    offline_ = false;
    if (sender != nullptr) {
      const std::wstring source = ReadText([&](LPWSTR* text) { return sender->get_Source(text); });
      // Sign-in pages are not remembered, so Reload and a rebuild return to the service and not
      // into the middle of a sign-in.
      if (site_.IsService(source)) current_address_ = source;
      delegate_.OnPageTitle(ReadText([&](LPWSTR* text) { return sender->get_DocumentTitle(text); }));
    } else {
      delegate_.OnPageTitle({});
    }
    delegate_.OnPageEvent(PageEvent::kPret);
    // Does nothing while the site is still hidden; SetSiteShown probes again once it is shown.
    ProbePageColour();
    return;
  }
  GoOffline();
}

// The flag site_shown_ falls before the view is hidden, so a colour result still on its way is
// dropped by OnPageColour. The title is emptied too, and offline_ keeps later title changes from
// filling it until a page loads.
void WebViewHost::GoOffline() {
  offline_ = true;
  delegate_.OnPageTitle({});
  if (site_shown_) {
    site_shown_ = false;
    if (controller_) HideWebView();
  }
  delegate_.OnPageEvent(PageEvent::kHorsLigne);
}

bool WebViewHost::ReloadAfterRenderFailure() {
  const ULONGLONG now = GetTickCount64();
  // A sliding period on a clock that ignores changes of the system time. If the limit were 3
  // reloads in 60 seconds, failures at 0, 10 and 20 seconds would reload, one at 30 would not, and
  // one at 60 would, the first having expired.
  std::erase_if(render_reloads_, [&](ULONGLONG at) { return now - at >= kRenderReloadLimit.period_ms; });
  if (render_reloads_.size() >= kRenderReloadLimit.reloads) return false;
  render_reloads_.push_back(now);
  return true;
}

void WebViewHost::OnDocumentTitleChanged(ICoreWebView2* sender) {
  if (sender == nullptr) return;
  const std::wstring title = ReadText([&](LPWSTR* text) { return sender->get_DocumentTitle(text); });
  // During a navigation, or after a failed one, the completion decides the title.
  if (!navigation_pending_ && !offline_) delegate_.OnPageTitle(title);
}

void WebViewHost::OnAcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  if (args == nullptr) return;
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  UINT key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) return;
  // The system variant is sent when Alt is held, so F11 with Alt counts as a press as well.
  const bool down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
  if (key != VK_F11 || !down) return;
  // Marked handled ahead of the repeat test, so the repeats of a held F11 are also kept from the
  // web view's own handling.
  args->put_Handled(TRUE);
  // A key held down repeats its key-down; only the first press toggles, or the window would flicker
  // in and out of full screen while the key is held.
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  // If the key's status can't be read, the press is taken as a first one.
  if (SUCCEEDED(args->get_PhysicalKeyStatus(&status)) && status.WasKeyDown) return;
  delegate_.OnFullScreenWanted(FullScreenWish::kToggle);
}

void WebViewHost::ApplySiteZoom(std::wstring_view address) {
  const SiteKind kind = site_.KindOf(address);
  if (kind == SiteKind::kOutside) return;
  const std::optional<std::wstring> origin = OriginOf(address);
  if (!origin) return;
  // Set at every navigation, even when unchanged: the runtime may reset the user's zoom when a page
  // changes, to the last zoom set here. Sign-in pages keep no zoom of their own, nor take the service's.
  const std::optional<double> kept = kind == SiteKind::kService ? site_zoom::Load(*origin) : std::nullopt;
  // Without a kept zoom the factor goes back to 1.0, so that a site never zoomed doesn't inherit
  // the zoom of the one before.
  controller_->put_ZoomFactor(kept.value_or(1.0));
}

void WebViewHost::OnZoomChanged() {
  double factor = 1.0;
  if (!core_webview_ || FAILED(controller_->get_ZoomFactor(&factor))) return;
  // The zoom belongs to the page shown, whatever is loading meanwhile.
  const std::wstring source = ReadText([&](LPWSTR* text) { return core_webview_->get_Source(text); });
  // Zooms on sign-in or outside pages are not saved, in keeping with ApplySiteZoom, which loads
  // none for them.
  if (!site_.IsService(source)) return;
  if (const std::optional<std::wstring> origin = OriginOf(source)) site_zoom::Save(*origin, factor);
}

void WebViewHost::OnProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The web view cannot be rebuilt inside its own event.
      PostMessageW(parent_, kBrowserExitedMessage, 0, 0);
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      if (ReloadAfterRenderFailure()) {
        if (sender != nullptr) sender->Reload();
      } else {
        // A page that brings its process down every time it loads: reloading it again would only repeat
        // that at full speed. The offline screen says so and its retry starts afresh.
        if (!offline_) GoOffline();
      }
      break;
    default:
      break;
  }
}

// Callers must have a controller. The interface is shown before the web view disappears, so the
// parent is not left bare in between, and the focus moves last, when its target is visible.
void WebViewHost::HideWebView() {
  delegate_.OnFullScreenWanted(FullScreenWish::kOff);
  ShowWindow(ui_view_, SW_SHOW);
  controller_->put_IsVisible(FALSE);
  SetFocus(ui_view_);
}

void WebViewHost::SetSiteShown(bool shown) {
  // Recorded even without a controller, for OnControllerCreated to read.
  site_shown_ = shown;
  if (!controller_) return;
  if (!shown) {
    HideWebView();
    return;
  }
  // The reverse order of HideWebView: the web view appears first, then the interface behind it
  // goes.
  controller_->put_IsVisible(TRUE);
  ShowWindow(ui_view_, SW_HIDE);
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  ProbePageColour();
}

void WebViewHost::Reload() {
  // A retry asked for from outside gets the full allowance of automatic reloads again.
  render_reloads_.clear();
  if (core_webview_) {
    core_webview_->Navigate(current_address_.c_str());
  } else if (!creating_ && !creation_held_) {
    CreateEnvironment();
  }
}

bool WebViewHost::OpenAddress(std::wstring_view address) {
  // A refused address leaves current_address_ as it was, and the caller learns of it by the false
  // result.
  if (!site_.IsService(address)) return false;
  // Kept as the address to load again should this one fail.
  current_address_ = address;
  // Before the view exists the address is just stored, and OnControllerCreated navigates to it;
  // the answer is still true.
  if (core_webview_) core_webview_->Navigate(current_address_.c_str());
  return true;
}

void WebViewHost::RecreateAfterBrowserExit() {
  if (site_shown_) {
    site_shown_ = false;
    // Hiding needs the controller, so it comes before Close and Reset.
    if (controller_) HideWebView();
  }
  if (controller_) controller_->Close();
  core_webview_.Reset();
  controller_.Reset();
  environment_.Reset();
  delegate_.OnPageEvent(PageEvent::kHorsLigne);
  // Takes a new creation number, so a completion left over from before the exit is ignored. The
  // new view then loads current_address_.
  CreateEnvironment();
}

void WebViewHost::ProbePageColour() {
  if (!core_webview_ || !site_shown_) return;
  // Counted before the script runs: a frame drawn while it runs makes the count differ, and the
  // next ProbePageColourIfDrawn looks again instead of trusting a colour that may be old.
  probed_frames_ = FramesDrawn(core_webview_);
  core_webview_->ExecuteScript(
      kProbeScript,
      Bind<ICoreWebView2ExecuteScriptCompletedHandler>([](WebViewHost& host, HRESULT result, LPCWSTR json) {
        host.OnPageColour(result, json);
        return S_OK;
      }).Get());
}

void WebViewHost::ProbePageColourIfDrawn() {
  if (!core_webview_ || !site_shown_) return;
  // With 120 frames at the last probe and 120 now, nothing can have changed and the script is
  // spared; at 121 it runs. A missing count also runs it.
  if (const auto drawn = FramesDrawn(core_webview_); drawn && drawn == probed_frames_) return;
  ProbePageColour();
}

void WebViewHost::OnPageColour(HRESULT result, LPCWSTR json) {
  // A result that arrives after the site was hidden belongs to a page nobody sees.
  if (FAILED(result) || json == nullptr || !site_shown_) return;
  // A result that can't be parsed is dropped, and the delegate hears nothing.
  if (const std::optional<COLORREF> colour = ParsePageColour(json)) delegate_.OnPageColour(*colour);
}

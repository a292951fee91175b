// The owner of the web view laid over the UI engine's view, and of what the host knows of the page: its
// creation, the navigation policy, recovery from the loss of the browser's processes, and the page's
// state, title, colour and wish for full screen, reported to the window it lies in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "navigation_policy.h"
#include "policies.h"
#include "protocol/window_channel.h"
#include "webview2/com_ptr.h"
#include "webview2/webview2.h"
#include "win32/win32.h"

// Posted to the top-level window when the browser process has exited; the window then calls
// RecreateAfterBrowserExit, outside the runtime's event.
inline constexpr UINT kBrowserExitedMessage = WM_APP + 0x29;

// How often a page whose render process fails is reloaded in place: at most `reloads` times within
// `period_ms`; the next failure within that time takes the site offline.
struct RenderReloadLimit {
  std::size_t reloads;
  ULONGLONG period_ms;
};
inline constexpr RenderReloadLimit kRenderReloadLimit{3, 60'000};

// Runs in the page: the background colour at the top centre, walking up to the first ancestor whose
// background is opaque enough, as "r,g,b", or '' when there is none.
inline constexpr wchar_t kProbeScript[] =
    LR"js((function(){var e=document.elementFromPoint(window.innerWidth/2,1);while(e){var m=(getComputedStyle(e).backgroundColor||'').match(/rgba?\(([^)]+)\)/);if(m){var p=m[1].split(',').map(parseFloat);if(p.length<4||p[3]>0.5)return p.slice(0,3).map(Math.round).join(',');}e=e.parentElement;}return '';})())js";

enum class FullScreenWish { kOn, kOff, kToggle };

// What the web view host reports to the window it lies in, which owns the window's title, caption and
// full screen. Calls come on the main thread, never after the host is gone.
class WebViewHostDelegate {
 public:
  // The page's state, for the UI layer.
  virtual void OnPageEvent(protocol::PageEvent event) = 0;
  // The title of the page; empty when it has none or did not load.
  virtual void OnPageTitle(std::wstring_view title) = 0;
  // The colour at the top of the shown page.
  virtual void OnPageColour(COLORREF colour) = 0;
  // The page asks for full screen or leaves it, the user pressed F11 (kToggle), or the web view is
  // hidden (kOff).
  virtual void OnFullScreenWanted(FullScreenWish wish) = 0;

 protected:
  ~WebViewHostDelegate() = default;
};

class WebViewHost {
 public:
  // Creates nothing in the runtime yet: the first Start does. `delegate` outlives the host.
  WebViewHost(HWND parent, HWND ui_view, WebViewHostDelegate& delegate, Policies policies = {});
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // The UI layer's start: the first address is kept for good; the agent extends the user agent.
  void Start(std::wstring_view address, std::wstring_view agent);
  // Making the web view holds the main thread for a while: the window holds it back until its first
  // frame is on screen. While held, Start and Reload only record what to load.
  void HoldCreation() { creation_held_ = true; }
  void AllowCreation();
  void SetSiteShown(bool shown);
  // Loads the last in-site address again, or retries the creation when there is no view.
  void Reload();
  // An address from outside the page (a second start): an in-site one is loaded, or opens the site when
  // the view is not made yet; any other is refused and changes nothing.
  bool OpenAddress(std::wstring_view address);
  void RecreateAfterBrowserExit();

  // Fits the web view to the parent's client area.
  void Resize();
  void NotifyParentMoved();
  void FocusWebView();

  // Runs kProbeScript in the shown page; a colour in its result is reported.
  void ProbePageColour();
  // The timer's probe. A page that has not drawn since it was last probed cannot show another colour:
  // where the view counts what it draws, such a page is left alone.
  void ProbePageColourIfDrawn();

  bool site_shown() const { return site_shown_; }

 private:
  struct Link;
  template <typename Handler, typename Function>
  webview2::ComPtr<Handler> Bind(Function function);

  void CreateEnvironment();
  HRESULT OnEnvironmentCreated(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT OnControllerCreated(HRESULT result, ICoreWebView2Controller* controller);
  void CreationFailed();
  void ApplySettings();
  // The policy's download folder, where the runtime has a profile to take it.
  void ApplyDownloadFolder();
  void AddEventHandlers();

  void OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args);
  void OnNewWindowRequested(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);
  void OnNavigationCompleted(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs* args);
  void OnDocumentTitleChanged(ICoreWebView2* sender);
  void OnAcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  void OnProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
  void OnPageColour(HRESULT result, LPCWSTR json);
  // Sets the zoom the user last chose for the address's site (100 % when none); in-site addresses only.
  void ApplySiteZoom(std::wstring_view address);
  // The user zoomed: kept for the site of the shown page.
  void OnZoomChanged();

  // The page failed to load or keeps failing: no title, site hidden, "horsLigne".
  void GoOffline();
  // Whether a failed render process may have its page reloaded now; counts the reload.
  bool ReloadAfterRenderFailure();
  // Hides the site, out of full screen: the UI view comes back with the focus. Needs a controller.
  void HideWebView();

  HWND parent_;
  HWND ui_view_;
  WebViewHostDelegate& delegate_;
  webview2::ComPtr<ICoreWebView2Environment> environment_;
  webview2::ComPtr<ICoreWebView2Controller> controller_;
  webview2::ComPtr<ICoreWebView2> core_webview_;
  std::wstring current_address_;
  std::wstring agent_;
  SiteRule site_;
  Policies policies_;
  bool creating_ = false;
  bool started_ = false;
  bool creation_held_ = false;
  bool site_shown_ = false;
  bool offline_ = false;
  bool navigation_pending_ = false;
  // The view's count of frames drawn when it was last probed, if it keeps one.
  std::optional<ULONGLONG> probed_frames_;
  // When the page was reloaded after its render process failed, within the last kRenderReloadLimit period.
  std::vector<ULONGLONG> render_reloads_;
  // How the runtime's handlers reach this object; cut when it goes, so that a completion still on its
  // way finds nobody.
  std::shared_ptr<Link> link_;
  // Which environment request is current; answers to an older one are dropped.
  unsigned creation_ = 0;
};

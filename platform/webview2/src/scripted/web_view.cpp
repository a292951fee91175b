/*
 * Plays the part of a browser page for a host: settings, profile, view and controller objects all
 * share one Page, which holds the record of what happened, the host's handlers and an optional
 * surface. Calls from the host write into the record, while navigations and events are queued
 * through Deliver and reach the handlers in a later turn of the message loop. The page points back
 * to its view and controller without owning them, so they clear those pointers when destroyed.
 * Closing sets a flag that stops queued work and further handler calls.
 */
#include "web_view.h"

#include <utility>

#include "../event_args.h"

namespace webview2::scripted {
namespace {

// Serves the view's events and the controller's alike. Tokens are numbered over the whole page,
// not per event: if two subscriptions exist, the next one gets token 3 whatever its event. The
// event's name goes into the record in the same order. A null handler or token leaves the page
// untouched.
template <typename Handler>
HRESULT Subscribe(Page& page, std::vector<ComPtr<Handler>>& list, Handler* handler, EventRegistrationToken* token,
                  const char* event) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  list.emplace_back(handler);
  page.record.subscriptions.emplace_back(event);
  token->value = static_cast<std::int64_t>(page.record.subscriptions.size());
  return S_OK;
}

// Settings: each value written straight into the record.

#ifdef _WIN32
using SettingsInterfaces =
    ComObject<ICoreWebView2Settings4, ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings>;
#else
using SettingsInterfaces = ComObject<ICoreWebView2Settings4, ICoreWebView2Settings2, ICoreWebView2Settings>;
#endif

// Has no state of its own: values live in the page's record as optionals, so a setting the host
// never wrote can be told apart from one it set to the default. Reading an unset value returns the
// default without storing it.
class SettingsObject final : public SettingsInterfaces {
 public:
  explicit SettingsObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}

  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) override { return Get(record().status_bar, TRUE, v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return Put(record().status_bar, v); }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) override { return Get(record().zoom_control, TRUE, v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return Put(record().zoom_control, v); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) override {
    return Get(record().context_menus, TRUE, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return Put(record().context_menus, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) override {
    return Get(record().script_dialogs, TRUE, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return Put(record().script_dialogs, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) override { return Get(record().dev_tools, TRUE, v); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return Put(record().dev_tools, v); }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) override { return CopyOut(record().user_agent, agent); }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    // Unlike the environment options, a null text is refused here and the old agent stays.
    if (agent == nullptr) return E_POINTER;
    record().user_agent = agent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* v) override {
    // The one switch here whose unset value reads FALSE; the others default to TRUE.
    return Get(record().password_autosave, FALSE, v);
  }
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL v) override {
    return Put(record().password_autosave, v);
  }
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* v) override {
    return Get(record().general_autofill, TRUE, v);
  }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) override { return Put(record().general_autofill, v); }
#ifdef _WIN32
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_IsScriptEnabled, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_IsScriptEnabled, BOOL)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_IsWebMessageEnabled, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_IsWebMessageEnabled, BOOL)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_AreHostObjectsAllowed, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_AreHostObjectsAllowed, BOOL)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_IsBuiltInErrorPageEnabled, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_IsBuiltInErrorPageEnabled, BOOL)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_AreBrowserAcceleratorKeysEnabled, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_AreBrowserAcceleratorKeysEnabled, BOOL)
#endif

 protected:
  // Shows the host an older runtime by hiding the newer interfaces one by one. The two flags are
  // independent: settings4 true with settings2 false hides only ICoreWebView2Settings2. Interfaces
  // not named here are offered.
  bool Offers(REFIID iid) const override {
    if (iid == IidOf<ICoreWebView2Settings4>()) return page_->offers.settings4;
    if (iid == IidOf<ICoreWebView2Settings2>()) return page_->offers.settings2;
    return true;
  }

 private:
  // Returns a reference into the shared page, so a put is visible to whoever reads the record
  // next.
  ViewRecord& record() { return page_->record; }
  static HRESULT Get(const std::optional<BOOL>& value, BOOL fallback, BOOL* out) {
    return Read(value.value_or(fallback), out);
  }
  // Any write makes the optional hold a value, even one equal to the default.
  static HRESULT Put(std::optional<BOOL>& value, BOOL in) {
    value = in;
    return S_OK;
  }

  // Shared ownership keeps the record readable if the host holds the settings longer than the view
  // or the controller.
  std::shared_ptr<Page> page_;
};

}  // namespace

// Named ahead so that the subscription templates can take it as their Derived before it is
// defined.
class ViewObject;

#ifdef _WIN32
// The stand-in's views have no profile (ProfileViewSubscriptions says why).
using ViewInterfaces = CountingViewSubscriptions<ViewObject>;
#else
// Reads and writes the page's download folder. A profile is made on each request, so the folder is
// kept in the page, where all profiles of that page see the same one.
class ProfileObject final : public ComObject<ICoreWebView2Profile> {
 public:
  explicit ProfileObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}

  HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* path) override {
    return CopyOut(page_->record.download_folder, path);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR path) override {
    if (path == nullptr) return E_POINTER;
    // Takes absolute paths only. An empty text is refused as well, since its first character is
    // the terminator. A refused path leaves the old folder in place.
    if (path[0] != L'/') return E_INVALIDARG;
    page_->record.download_folder = path;
    return S_OK;
  }

 private:
  std::shared_ptr<Page> page_;
};

using ViewInterfaces = ProfileViewSubscriptions<ViewObject>;
#endif

// The host's view of the page. It adds what the subscription templates ask of Derived: Subscribe,
// FramesDrawn and, outside Windows, MakeProfile. It owns its settings object, so each get_Settings
// returns the same one.
class ViewObject final : public ViewInterfaces {
 public:
  // The settings are made from `page_`, not from the parameter, which has been moved from by then;
  // `page_` must therefore stay declared before `settings_`.
  explicit ViewObject(std::shared_ptr<Page> page) : page_(std::move(page)), settings_(MakeCom<SettingsObject>(page_)) {
    page_->view = this;
  }
  // The page may outlive the view and its pointer holds no reference. With it cleared,
  // FireFromView raises nothing more.
  ~ViewObject() override { page_->view = nullptr; }

  // Withheld unless the test offers it, as the SDK's runtime has none.
  std::optional<ULONGLONG> FramesDrawn() const {
    if (!page_->offers.frames) return std::nullopt;
    return page_->record.frames_drawn;
  }
#ifndef _WIN32
  ComPtr<ICoreWebView2Profile> MakeProfile() const {
    // The new ComPtr has the interface type and holds its own reference, so the profile survives
    // the temporary that made it.
    return ComPtr<ICoreWebView2Profile>(MakeCom<ProfileObject>(page_).Get());
  }
#endif

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (settings == nullptr) return E_POINTER;
    // The caller gets a reference of its own; `settings_` keeps another for the view's lifetime.
    settings_->AddRef();
    *settings = settings_.Get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return CopyOut(page_->record.source, uri); }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return CopyOut(page_->record.title, title); }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
    return Read(page_->record.full_screen_element ? TRUE : FALSE, contains);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    // Records what the host asked for. Reloads and followed links start navigations without an
    // entry here.
    page_->record.navigations.emplace_back(uri);
    // Returns before NavigationStarting is raised, so the host sees S_OK even for a navigation it
    // goes on to cancel.
    StartNavigation(page_, uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++page_->record.reloads;
    // Goes to the last finished address, after any redirect. StartNavigation copies it, so a
    // change of source before the task runs has no effect on this reload.
    StartNavigation(page_, page_->record.source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    // Recorded even without a handler; in that case there is no result to deliver.
    page_->record.scripts.emplace_back(script);
    if (handler == nullptr) return S_OK;
    // If the page closes before the task runs, Deliver drops it and the handler is not called.
    Deliver(page_, 0, [handler = ComPtr(handler)](const std::shared_ptr<Page>& page) {
      std::wstring json;
      // The source is read when the task runs, so it is the address shown then, not at the time of
      // the call.
      const HRESULT result = page->rules.ScriptResult(page->record.source, &json);
      handler->Invoke(result, json.c_str());
    });
    return S_OK;
  }
  template <typename Handler>
  HRESULT Subscribe(std::vector<ComPtr<Handler>> EventHandlers::*list, Handler* handler, EventRegistrationToken* token,
                    const char* event) {
    // Page carries the handler lists, so the pointer to member selects the right one in it. The
    // full name is needed because this method hides the free function.
    return webview2::scripted::Subscribe(*page_, (*page_).*list, handler, token, event);
  }
#ifdef _WIN32
  QT_WEBVIEW2_NOT_IMPLEMENTED(NavigateToString, LPCWSTR)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_NavigationStarting, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_ContentLoading, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_SourceChanged, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_HistoryChanged, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_NavigationCompleted, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_FrameNavigationStarting, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_FrameNavigationCompleted, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_ScriptDialogOpening, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_PermissionRequested, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_ProcessFailed, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(AddScriptToExecuteOnDocumentCreated, LPCWSTR,
                              ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  QT_WEBVIEW2_NOT_IMPLEMENTED(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                              ICoreWebView2CapturePreviewCompletedHandler*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(PostWebMessageAsJson, LPCWSTR)
  QT_WEBVIEW2_NOT_IMPLEMENTED(PostWebMessageAsString, LPCWSTR)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_WebMessageReceived, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR,
                              ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_BrowserProcessId, UINT32*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_CanGoBack, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_CanGoForward, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(GoBack)
  QT_WEBVIEW2_NOT_IMPLEMENTED(GoForward)
  QT_WEBVIEW2_NOT_IMPLEMENTED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  QT_WEBVIEW2_NOT_IMPLEMENTED(Stop)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_NewWindowRequested, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_DocumentTitleChanged, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(RemoveHostObjectFromScript, LPCWSTR)
  QT_WEBVIEW2_NOT_IMPLEMENTED(OpenDevToolsWindow)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_WebResourceRequested, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(AddWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  QT_WEBVIEW2_NOT_IMPLEMENTED(RemoveWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_WindowCloseRequested, EventRegistrationToken)
#endif

 private:
  std::shared_ptr<Page> page_;
  ComPtr<SettingsObject> settings_;
};

// Owns the view and ends the page's life for the host. It is the sender of key and zoom events,
// while the view sends the others, so those two stop with the controller.
class ControllerObject final : public ComObject<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit ControllerObject(std::shared_ptr<Page> page) : page_(std::move(page)) {
    // Without a view the controller still works, and get_CoreWebView2 answers S_OK with a null
    // pointer.
    if (page_->record.has_view) view_ = MakeCom<ViewObject>(page_);
    page_->controller = this;
  }
  // Letting go of the last reference closes the web view, as Close does.
  ~ControllerObject() override {
    // Cleared before Close, which releases the host's handlers and may run their code; by then the
    // page no longer points at an object being destroyed.
    page_->controller = nullptr;
    Close();
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    return Read(page_->record.visible ? TRUE : FALSE, visible);
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    page_->record.visible = visible != FALSE;
    // The surface is optional; the record is updated either way, so a page without one still
    // reports the right state.
    if (page_->surface) page_->surface->Show(page_->record.visible);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return Read(page_->record.bounds, bounds); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    page_->record.bounds = bounds;
    if (page_->surface) page_->surface->Place(bounds);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override { return Read(page_->record.zoom_factor, factor); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    // Written as a negation so that NaN is refused together with zero and negative factors: every
    // comparison with NaN is false.
    if (!(factor > 0)) return E_INVALIDARG;
    page_->record.zoom_factor = factor;
    // Redraws but raises no ZoomFactorChanged; ZoomByUser is the path that does.
    if (page_->surface) page_->surface->Update();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override {
    // The list sits in the page with the view's, so tokens continue the same numbering.
    return Subscribe(*page_, page_->zoom_changed, handler, token, "ZoomFactorChanged");
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    // Only moves made by the program are counted, but the surface takes the focus for any reason.
    if (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) ++page_->record.focus_moves;
    if (page_->surface) page_->surface->Focus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++page_->record.parent_moves;
    return S_OK;
  }
  // May run twice, once from the host and again from the destructor; each step leaves the same end
  // state, so the second run changes nothing.
  HRESULT STDMETHODCALLTYPE Close() override {
    Page& page = *page_;
    // Set before the handlers are let go, so a Fire under way higher up the stack stops at its
    // next check.
    page.record.closed = true;
    page.ClearHandlers();
    // Destroys the surface while the page lives on, which is why the other methods test for it
    // before use.
    page.surface.reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (view == nullptr) return E_POINTER;
    *view = view_.Get();
    // `*view` is set in any case; the reference is added only where there is a view to count it.
    if (view_) view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return Subscribe(*page_, page_->accelerator_key, handler, token, "AcceleratorKeyPressed");
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override {
    // Opaque white until the host sets a colour, with all four channels, alpha included, at 255.
    return Read(page_->record.background.value_or(COREWEBVIEW2_COLOR{255, 255, 255, 255}), colour);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    page_->record.background = colour;
    return S_OK;
  }
#ifdef _WIN32
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return Read(page_->record.parent, parent); }
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_ParentWindow, HWND)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_ZoomFactorChanged, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(SetBoundsAndZoomFactor, RECT, double)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_MoveFocusRequested, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_GotFocus, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_LostFocus, EventRegistrationToken)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_AcceleratorKeyPressed, EventRegistrationToken)
#endif

 protected:
  // With controller2 off, the background colour methods are out of the host's reach while the base
  // controller stays available.
  bool Offers(REFIID iid) const override {
    return page_->offers.controller2 || !(iid == IidOf<ICoreWebView2Controller2>());
  }

 private:
  std::shared_ptr<Page> page_;
  ComPtr<ViewObject> view_;
};

namespace {

// Each view event goes out with the view as its sender; a page whose view is gone raises none.
template <typename Handler, typename Args>
void FireFromView(Page& page, const std::vector<ComPtr<Handler>>& handlers, Args* args) {
  if (page.view == nullptr) return;
  // Holds the view through the calls, since a handler may release the host's last reference to it.
  // The page itself must be kept alive by the caller, as its `closed` flag is read between
  // handlers.
  const ComPtr<ICoreWebView2> sender(page.view);
  Fire(page.record.closed, handlers, sender.Get(), args);
}

void Complete(Page& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  // Whether the host can read the HTTP status is settled by the page's offers and passed along
  // with each completion.
  const auto args = MakeCom<CompletedArgs>(success, status, http_status, page.offers.completed_args2);
  // The class has two interfaces; the cast picks the one the handlers take and lets Fire deduce
  // its argument type.
  FireFromView(page, page.completed, static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.Get()));
}

// The HTTP status is 0 because no response belongs to a cancelled navigation.
void CompleteCancelled(Page& page) { Complete(page, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0); }

// Applies a finished navigation in a fixed order: source, redraw, title, completion, then the
// rules. Handlers of the title and completion events can thus already read the new source and
// title from the view.
void Finish(const std::shared_ptr<Page>& page, const std::wstring& address, const Outcome& outcome, int navigation) {
  // A final address stands for a redirect: asking for /a with final address /b leaves /b as the
  // source.
  page->record.source = outcome.final_address.empty() ? address : outcome.final_address;
  if (page->surface) page->surface->Update();
  // Raised only on a real change, so loading a page with the same title gives a completion alone.
  if (outcome.title != page->record.title) {
    page->record.title = outcome.title;
    FireFromView(*page, page->title_changed, static_cast<IUnknown*>(nullptr));
  }
  Complete(*page, outcome.success, outcome.error_status, outcome.http_status);
  // Gets the address that was asked for, not the redirected one, and the navigation's number. It
  // is called for failed outcomes too, but not for cancelled navigations.
  page->rules.Loaded(page, address, navigation);
}

}  // namespace

// The task shares ownership of the page, so it may run after the host has let go of the
// controller. The closed flag is checked when the task runs, not when it is queued, so closing
// silently drops whatever is still waiting.
void Deliver(const std::shared_ptr<Page>& page, Micros delay, PageAction action) {
  page->rules.After(delay, [page, action = std::move(action)] {
    if (!page->record.closed) action(page);
  });
}

ComPtr<ICoreWebView2Controller> MakeController(const std::shared_ptr<Page>& page) {
  // Adopt takes over the reference the new object starts with; adding another would keep the
  // controller, and so the page, from ever closing by release.
  return ComPtr<ICoreWebView2Controller>::Adopt(new ControllerObject(page));
}

// A navigation starts, may be cancelled by the host, replaces the one under way (which completes as
// cancelled), and completes after its outcome's duration unless another replaced it meanwhile.
void StartNavigation(const std::shared_ptr<Page>& page, const std::wstring& address) {
  Deliver(page, 0, [address](const std::shared_ptr<Page>& started) {
    const auto args = MakeCom<StartingArgs>(address);
    // The handlers run inside this call, so their answer is ready in `args` on the next line.
    FireFromView(*started, started->starting, static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    // Both allowed and cancelled starts are recorded, in the order they were raised.
    started->record.starts.push_back({address, args->cancelled()});
    if (args->cancelled()) {
      // Completed in a later turn, as a real completion would be. An earlier navigation still
      // under way keeps its number and goes on to finish.
      Deliver(started, 0, [](const std::shared_ptr<Page>& page) { CompleteCancelled(*page); });
      return;
    }
    if (started->pending_navigation != 0) {
      // This reports the navigation being replaced; its own timed task is still queued and ends
      // itself at the number check below.
      Deliver(started, 0, [](const std::shared_ptr<Page>& page) { CompleteCancelled(*page); });
    }
    // Counted up before use, so numbers start above 0, which stands for no navigation under way.
    const int id = ++started->last_navigation;
    started->pending_navigation = id;
    // Fixed at the start: scripting another outcome while the navigation runs does not affect it.
    const Outcome outcome = started->rules.OutcomeFor(address);
    Deliver(started, outcome.duration, [id, address, outcome](const std::shared_ptr<Page>& page) {
      // Example: navigation 1 is due in 500 and navigation 2 starts at 200, so the pending number
      // becomes 2. When the task of 1 runs it finds 2 and leaves, and the page finishes once, for
      // 2.
      if (page->pending_navigation != id) return;
      // Cleared before Finish, so the page counts as idle by the time the completion handlers run.
      page->pending_navigation = 0;
      Finish(page, address, outcome, id);
    });
  });
}

// Only asks and records: nothing is opened here, and an unhandled request leaves the current page
// as it was.
void RequestWindow(const std::shared_ptr<Page>& page, const std::wstring& address) {
  Deliver(page, 0, [address](const std::shared_ptr<Page>& requested) {
    const auto args = MakeCom<NewWindowArgs>(address);
    FireFromView(*requested, requested->new_window, static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
    // The answer is read after all handlers have run, so it reflects the last put_Handled.
    requested->record.new_windows.push_back({address, args->handled()});
  });
}

// Raises the event even if the title is the same as before, unlike the end of a navigation.
void ChangeTitle(const std::shared_ptr<Page>& page, const std::wstring& title) {
  Deliver(page, 0, [title](const std::shared_ptr<Page>& changed) {
    changed->record.title = title;
    if (changed->surface) changed->surface->Update();
    // These events carry no arguments; the cast gives the null pointer the type that Fire passes
    // to Invoke, which a bare nullptr would not.
    FireFromView(*changed, changed->title_changed, static_cast<IUnknown*>(nullptr));
  });
}

// Raises the event alone. No history is kept in the page, so a handler has nothing new to read
// from the record.
void ChangeHistory(const std::shared_ptr<Page>& page) {
  Deliver(page, 0, [](const std::shared_ptr<Page>& changed) {
    FireFromView(*changed, changed->history_changed, static_cast<IUnknown*>(nullptr));
  });
}

void SetFullScreenElement(const std::shared_ptr<Page>& page, bool contains) {
  Deliver(page, 0, [contains](const std::shared_ptr<Page>& changed) {
    // Stored before the event, because its arguments are empty and a handler has to ask
    // get_ContainsFullScreenElement for the new state.
    changed->record.full_screen_element = contains;
    FireFromView(*changed, changed->full_screen_changed, static_cast<IUnknown*>(nullptr));
  });
}

// Offers a key to the host first and runs `unhandled` only if no handler claims it. All arguments
// are copied into the task, so the caller's values need not last until it runs.
void PressKey(const std::shared_ptr<Page>& page, UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind,
              const COREWEBVIEW2_PHYSICAL_KEY_STATUS& status, INT lparam, std::function<void()> unhandled) {
  Deliver(page, 0, [key, kind, status, lparam, unhandled = std::move(unhandled)](const std::shared_ptr<Page>& pressed) {
    // A key queued before the controller went away is dropped without a record.
    if (pressed->controller == nullptr) return;
    const auto args = MakeCom<KeyArgs>(key, kind, status, lparam);
    // Keeps the controller alive while its handlers run, even if one of them releases it.
    const ComPtr<ICoreWebView2Controller> sender(pressed->controller);
    Fire(pressed->record.closed, pressed->accelerator_key, sender.Get(),
         static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args.Get()));
    // Recorded with the final answer, and also when a handler closed the page during the event.
    pressed->record.keys.push_back({key, kind, args->handled()});
    // The closed flag is tested again, since Deliver checked it before the handlers ran and one of
    // them may have closed the page.
    if (!args->handled() && !pressed->record.closed && unhandled) unhandled();
  });
}

// Stands for a zoom made in the page and not by the host, so it raises the event that
// put_ZoomFactor does not. The factor is taken as given, without the range check made there.
void ZoomByUser(const std::shared_ptr<Page>& page, double factor) {
  Deliver(page, 0, [factor](const std::shared_ptr<Page>& zoomed) {
    if (zoomed->controller == nullptr) return;
    // Set before the handlers run, as they get no arguments and must read the factor from the
    // controller.
    zoomed->record.zoom_factor = factor;
    if (zoomed->surface) zoomed->surface->Update();
    const ComPtr<ICoreWebView2Controller> sender(zoomed->controller);
    Fire(zoomed->record.closed, zoomed->zoom_changed, sender.Get(), static_cast<IUnknown*>(nullptr));
  });
}

// Only reports a failure: the page stays open and keeps its state, and what follows is up to the
// host.
void FailProcess(const std::shared_ptr<Page>& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  Deliver(page, 0, [kind](const std::shared_ptr<Page>& failed) {
    const auto args = MakeCom<ProcessFailedArgs>(kind);
    FireFromView(*failed, failed->process_failed, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
  });
}

}  // namespace webview2::scripted

/*
 * Joins a WebKitGTK view to the WebView2 interfaces its host programs against. Host calls arrive
 * at the view, settings and profile objects, which share one Page and act on its widget. WebKit's
 * signals arrive with that Page as their data and mostly become events posted through Deliver, so
 * that host code runs outside WebKit's own call. A load number ties late answers to the right
 * load, as the host may cancel one while another begins. ClosePage ends it all: it marks the Page
 * closed, cuts the signals and drops the handlers.
 */
#include "web_view.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#include "../event_args.h"
#include "error_status.h"
#include "features/downloads.h"
#include "keys.h"
#include "win32/model.h"
#include "win32/utf8.h"

namespace webkit_runtime {
namespace {

using webview2::CompletedArgs;
using webview2::Fire;
using webview2::KeyArgs;
using webview2::NewWindowArgs;
using webview2::ProcessFailedArgs;
using webview2::ReadBool;
using webview2::StartingArgs;

template <typename Handler>
HRESULT Subscribe(Page& page, std::vector<ComPtr<Handler>>& list, Handler* handler, EventRegistrationToken* token) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  if (page.closed) return kClosed;
  list.emplace_back(handler);
  // One counter per handler type, shared by all pages: tokens start at 1 and are unique within a
  // type, while two types may hand out the same number.
  static std::int64_t last_token = 0;
  token->value = ++last_token;
  return S_OK;
}

template <typename Handler, typename Args>
void FireFromView(Page& page, const std::vector<ComPtr<Handler>>& handlers, Args* args) {
  // The view is null once the host has released its view object, and the event is then dropped.
  // Otherwise the sender is held for the whole event, so that a handler releasing the host's last
  // reference does not destroy it under the call.
  if (page.view == nullptr) return;
  const ComPtr<ICoreWebView2> sender(page.view);
  Fire(page.closed, handlers, sender.Get(), args);
}

// Settings kept by WebKit where it has them, by the page otherwise.

class SettingsObject final
    : public webview2::ComObject<ICoreWebView2Settings4, ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
  // Shares the Page rather than owning a widget: once the widget is gone, settings kept in the
  // Page still answer, while those kept by WebKit return kClosed.
  explicit SettingsObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}

  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) override { return ReadBool(page_->status_bar, v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return Put(page_->status_bar, v); }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) override { return ReadBool(page_->zoom_control, v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return Put(page_->zoom_control, v); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) override {
    return ReadBool(page_->context_menus, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override { return Put(page_->context_menus, v); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) override {
    return ReadBool(page_->script_dialogs, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return Put(page_->script_dialogs, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) override {
    WebKitSettings* settings = Settings();
    if (settings == nullptr) return kClosed;
    return ReadBool(webkit_settings_get_enable_developer_extras(settings), v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    WebKitSettings* settings = Settings();
    if (settings == nullptr) return kClosed;
    webkit_settings_set_enable_developer_extras(settings, v != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) override {
    WebKitSettings* settings = Settings();
    if (settings == nullptr) return kClosed;
    return webview2::CopyOut(Wide(webkit_settings_get_user_agent(settings)), agent);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    if (agent == nullptr) return E_POINTER;
    WebKitSettings* settings = Settings();
    if (settings == nullptr) return kClosed;
    webkit_settings_set_user_agent(settings, Narrow(agent).c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* v) override {
    return ReadBool(page_->passwords != nullptr, v);
  }
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL v) override {
    // ClosePage has already destroyed the Passwords object; without this test a late call would
    // build a new one for a closed page.
    if (page_->closed) return kClosed;
    // The setting is the existence of the object: turning it off destroys the object, and turning
    // it on twice keeps the one already at work.
    if (v == FALSE) {
      page_->passwords.reset();
    } else if (!page_->passwords) {
      page_->passwords = std::make_unique<Passwords>(page_->widget.get(), *page_->bar);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* v) override {
    return ReadBool(page_->general_autofill, v);
  }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) override { return Put(page_->general_autofill, v); }

 private:
  WebKitSettings* Settings() const {
    return page_->widget ? webkit_web_view_get_settings(page_->widget.get()) : nullptr;
  }
  static HRESULT Put(bool& value, BOOL in) {
    value = in != FALSE;
    return S_OK;
  }

  std::shared_ptr<Page> page_;
};

// Travels as the user data of one evaluation: ExecuteScript allocates it and OnScriptDone frees
// it. It keeps the Page and the handler alive in between.
struct ScriptCall {
  std::shared_ptr<Page> page;
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler;
};

// Reports the script's result as JSON: `1 + 1` gives S_OK and 2, `undefined` gives S_OK and null,
// and a script that throws gives E_FAIL and null.
void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  const platform::Ref<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
  const platform::Error failure(error);
  HRESULT outcome = S_OK;
  std::wstring json = L"null";
  if (!value) {
    outcome = E_FAIL;
  } else if (const platform::GText text{jsc_value_to_json(value.get(), 0)}) {
    // Undefined and functions have no JSON form.
    json = Wide(text.get());
  }
  if (!call->handler) return;
  // The answer goes through Deliver as events do, so a page closed meanwhile leaves the handler
  // uncalled.
  Deliver(call->page, [handler = call->handler, outcome, json](const std::shared_ptr<Page>&) {
    handler->Invoke(outcome, json.c_str());
  });
}

// The profile is the web context's, shared by every view of the environment, as WebView2's is.
class ProfileObject final : public webview2::ComObject<ICoreWebView2Profile> {
 public:
  explicit ProfileObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}

  HRESULT STDMETHODCALLTYPE get_DefaultDownloadFolderPath(LPWSTR* path) override {
    WebKitWebContext* context = Context();
    if (context == nullptr) return kClosed;
    return webview2::CopyOut(Wide(DownloadFolderOf(context).c_str()), path);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadFolderPath(LPCWSTR path) override {
    if (path == nullptr) return E_POINTER;
    WebKitWebContext* context = Context();
    if (context == nullptr) return kClosed;
    const std::string folder = Narrow(path);
    // A relative folder such as `downloads` would depend on the process's working directory, so it
    // is refused.
    if (!g_path_is_absolute(folder.c_str())) return E_INVALIDARG;
    SetDownloadFolder(context, folder);
    return S_OK;
  }

 private:
  WebKitWebContext* Context() const {
    return page_->widget ? webkit_web_view_get_context(page_->widget.get()) : nullptr;
  }

  std::shared_ptr<Page> page_;
};

class ViewObject final : public webview2::ProfileViewSubscriptions<ViewObject> {
 public:
  explicit ViewObject(std::shared_ptr<Page> page)
      : page_(std::move(page)), settings_(webview2::MakeCom<SettingsObject>(page_)) {
    // A plain back pointer, cleared by the destructor: the view already owns the Page, and a
    // counted reference back would keep both alive for good.
    page_->view = this;
  }
  ~ViewObject() override { page_->view = nullptr; }

  // Each call makes a new object, yet they all agree, because the folder is read from and written
  // to the shared web context.
  ComPtr<ICoreWebView2Profile> MakeProfile() const {
    return ComPtr<ICoreWebView2Profile>(webview2::MakeCom<ProfileObject>(page_).Get());
  }
  std::optional<ULONGLONG> FramesDrawn() const { return page_->frames_drawn; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (settings == nullptr) return E_POINTER;
    settings_->AddRef();
    *settings = settings_.Get();
    return S_OK;
  }
  // Succeeds with an empty string once the widget is gone, whereas the calls that act on the
  // widget return kClosed.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    return webview2::CopyOut(Text(page_->widget ? webkit_web_view_get_uri(page_->widget.get()) : nullptr), uri);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    return webview2::CopyOut(Text(page_->widget ? webkit_web_view_get_title(page_->widget.get()) : nullptr), title);
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
    return ReadBool(page_->full_screen_element, contains);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    const std::string address = Narrow(uri);
    // An address needs a scheme: `about:blank` passes and `index.html` is refused. S_OK then means
    // only that the load was asked for; its outcome comes later through the load signals.
    if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) return E_INVALIDARG;
    if (!page_->widget) return kClosed;
    webkit_web_view_load_uri(page_->widget.get(), address.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (!page_->widget) return kClosed;
    webkit_web_view_reload(page_->widget.get());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    if (!page_->widget) return kClosed;
    // A null handler is accepted: the script still runs and OnScriptDone drops the result. The -1
    // means that the script ends at its terminating zero.
    webkit_web_view_evaluate_javascript(page_->widget.get(), Narrow(script).c_str(), -1, nullptr, nullptr, nullptr,
                                        OnScriptDone, new ScriptCall{page_, ComPtr(handler)});
    return S_OK;
  }
  template <typename Handler>
  HRESULT Subscribe(std::vector<ComPtr<Handler>> webview2::EventHandlers::*list, Handler* handler,
                    EventRegistrationToken* token, const char*) {
    return webkit_runtime::Subscribe(*page_, (*page_).*list, handler, token);
  }

 private:
  static std::wstring Text(const char* text) { return text != nullptr ? Wide(text) : std::wstring(); }

  std::shared_ptr<Page> page_;
  ComPtr<SettingsObject> settings_;
};

// Raises the event at once, without posting it, so callers must already be inside a delivered
// action.
void Complete(Page& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  const auto args = webview2::MakeCom<CompletedArgs>(success, status, http_status);
  FireFromView(page, page.completed, static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.Get()));
}

// The end of the current top-level load, unless the host cancelled that load and heard of it then.
void DeliverCompletion(Page& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  // The load number is taken when the end is posted but compared when it is delivered, since the
  // host may cancel in between. With load 7 cancelled, a queued end of load 7 is dropped and the
  // end of load 8 goes out.
  Deliver(page.self.lock(), [success, status, http_status, load = page.load](const std::shared_ptr<Page>& completed) {
    if (completed->cancelled_load != load) Complete(*completed, success, status, http_status);
  });
}

// For events without arguments. The list is named by a member pointer and looked up at delivery,
// so handlers added while the task waits are called too.
template <typename Handler>
void DeliverPlain(Page& page, std::vector<ComPtr<Handler>> webview2::EventHandlers::*handlers) {
  Deliver(page.self.lock(), [handlers](const std::shared_ptr<Page>& changed) {
    FireFromView(*changed, (*changed).*handlers, static_cast<IUnknown*>(nullptr));
  });
}

void DeliverNewWindow(Page& page, const char* uri) {
  // The address is copied now, because WebKit's string may be gone when the task runs.
  Deliver(page.self.lock(), [address = Wide(uri != nullptr ? uri : "")](const std::shared_ptr<Page>& requested) {
    const auto args = webview2::MakeCom<NewWindowArgs>(address);
    FireFromView(*requested, requested->new_window, static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
  });
}

void DeliverProcessFailed(Page& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  Deliver(page.self.lock(), [kind](const std::shared_ptr<Page>& failed) {
    const auto args = webview2::MakeCom<ProcessFailedArgs>(kind);
    FireFromView(*failed, failed->process_failed, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
  });
}

// What the host answered to a top-level load's start.
using Verdict = std::function<void(const std::shared_ptr<Page>& page, bool cancelled)>;

// The host hears that the top-level document is loading `uri`, and may cancel the load.
void AnnounceLoad(Page& page, const char* uri, Verdict verdict) {
  // Set before the task is posted: the commit or a failure may come while the host's answer is
  // still pending, and must not announce the same load twice.
  page.load_announced = true;
  Deliver(page.self.lock(), [address = Wide(uri != nullptr ? uri : ""),
                             verdict = std::move(verdict)](const std::shared_ptr<Page>& started) {
    const auto args = webview2::MakeCom<StartingArgs>(address);
    FireFromView(*started, started->starting, static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    // A handler may have closed the page during the event; the verdict must then leave it alone.
    if (!started->closed) verdict(started, args->cancelled());
  });
}

// The host cancelled the top-level load `load`: it hears that the load ended cancelled, and nothing of
// WebKit's own report of its end.
void Refuse(const std::shared_ptr<Page>& page, unsigned load) {
  // Set at once, so that WebKit's end of this load is dropped from now on. The cancelled end
  // posted below calls Complete directly and is not caught by that test.
  page->cancelled_load = load;
  Deliver(page, [](const std::shared_ptr<Page>& cancelled) {
    Complete(*cancelled, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
  });
}

using DecisionRef = std::shared_ptr<WebKitPolicyDecision>;

// The main frame's document has answered: the host decides before anything of it is shown, then WebKit
// does as it would have (shows it, or downloads what it cannot show). The request has been made: WebKit
// tells which frame a navigation is for only here, and the policy is the top-level document's alone.
void AskHostAboutResponse(Page& page, WebKitResponsePolicyDecision* response) {
  // The extra reference keeps the decision open after the signal has returned, until the host has
  // answered.
  const DecisionRef held(WEBKIT_POLICY_DECISION(g_object_ref(response)), g_object_unref);
  AnnounceLoad(page, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)),
               [held, load = page.load](const std::shared_ptr<Page>& decided, bool cancelled) {
                 if (cancelled) {
                   webkit_policy_decision_ignore(held.get());
                   Refuse(decided, load);
                 } else if (decided->widget) {
                   // Runs WebKit's own handling, which OnDecidePolicy held back by returning TRUE.
                   // Calling the class method rather than emitting the signal keeps the host from
                   // being asked again.
                   WEBKIT_WEB_VIEW_GET_CLASS(decided->widget.get())
                       ->decide_policy(decided->widget.get(), held.get(), WEBKIT_POLICY_DECISION_TYPE_RESPONSE);
                 }
               });
}

// The string belongs to the action's request, so it must be copied before the action goes; a
// missing address becomes an empty one.
const char* RequestUri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// TRUE means that this code settles the decision, now or after the host's answer; FALSE leaves it
// to WebKit.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // Never a second window: the host decides where the address goes.
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      DeliverNewWindow(page, RequestUri(action));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Anything but the main frame's own document, such as an iframe's, goes to WebKit without
      // asking the host.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      AskHostAboutResponse(page, response);
      return TRUE;
    }
    default:
      // Any frame's, the top-level document's included: WebKit does not tell which here.
      return FALSE;
  }
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  DeliverNewWindow(*static_cast<Page*>(data), RequestUri(action));
  // Null tells WebKit that no view was made; the host has the address and decides what to do with
  // it.
  return nullptr;
}

int MainResourceStatus(WebKitWebView* widget) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(widget);
  WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  return response != nullptr ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

// A top-level document that came without a response of its own (about:blank, a page kept for going
// back) is announced once it is there.
void AnnounceCommitted(Page& page, WebKitWebView* widget) {
  AnnounceLoad(page, webkit_web_view_get_uri(widget),
               [load = page.load](const std::shared_ptr<Page>& decided, bool cancelled) {
                 if (!cancelled) return;
                 // The document is already committed, so a refusal can only stop what remains of
                 // it. The numbers must match: if load 5 is refused after load 6 has begun,
                 // stopping would hit load 6.
                 if (decided->widget && decided->load == load) webkit_web_view_stop_loading(decided->widget.get());
                 Refuse(decided, load);
               });
}

void OnLoadChanged(WebKitWebView* widget, WebKitLoadEvent event, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Answers still queued for earlier loads carry the old number and can be told apart. The two
      // flags below describe a single load, so they start afresh with it.
      ++page.load;
      page.load_announced = false;
      page.load_failed = false;
      if (page.passwords) page.passwords->LoadStarted();
      return;
    case WEBKIT_LOAD_COMMITTED:
      if (!page.load_announced) AnnounceCommitted(page, widget);
      if (page.passwords) page.passwords->LoadCommitted(webkit_web_view_get_uri(widget));
      return;
    case WEBKIT_LOAD_FINISHED:
      // WebKit reports a finish after a failure too; FailLoad has dealt with that load, and no
      // success may follow.
      if (!page.load_failed)
        DeliverCompletion(page, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, MainResourceStatus(widget));
      if (page.passwords) page.passwords->LoadFinished(webkit_web_view_get_uri(widget), !page.load_failed);
      return;
    default:
      return;
  }
}

// A top-level load that failed. One the host never heard start is announced first, so that its address
// still meets the policy: an address WebKit cannot show (mail, telephone), a site that does not answer.
void FailLoad(Page& page, const char* uri, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // One failure can arrive twice, through the TLS signal and then through load-failed. The first
  // keeps its more exact status and the second is dropped.
  if (page.load_failed) return;
  page.load_failed = true;
  if (page.load_announced) {
    DeliverCompletion(page, false, status, 0);
    return;
  }
  AnnounceLoad(page, uri, [load = page.load, status](const std::shared_ptr<Page>& failed, bool cancelled) {
    if (cancelled) {
      Refuse(failed, load);
    } else {
      Complete(*failed, false, status, 0);
    }
  });
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  FailLoad(*static_cast<Page*>(data), uri, WebErrorStatusOf(error));
  // Handled here so that WebKit loads no error page of its own, which would complete as a success.
  return TRUE;
}

gboolean OnTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors, gpointer data) {
  FailLoad(*static_cast<Page*>(data), uri, TlsErrorStatusOf(errors));
  // FALSE lets WebKit go on to load-failed, whose handler finds the failure already recorded and
  // only keeps the error page away.
  return FALSE;
}

void OnTitle(GObject*, GParamSpec*, gpointer data) { DeliverPlain(*static_cast<Page*>(data), &Page::title_changed); }

// The host hears once of each change of the history: a new entry (a load, a fragment, a pushed state),
// a move back or forward, or a replaced address. WebKit reports the same change both as a change of the
// list and of the address; the list's current entry tells them apart.
void OnHistory(gpointer data) {
  Page& page = *static_cast<Page*>(data);
  if (!page.widget) return;
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(page.widget.get());
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(list);
  const char* address = item != nullptr ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  const std::string current = address != nullptr ? address : "";
  const guint length = webkit_back_forward_list_get_length(list);
  // All three must match for a report to count as a repeat: a replaced address may leave the item
  // and the length as they were, and a move back changes the item but not the length.
  if (item == page.history_item.get() && current == page.history_address && length == page.history_length) return;
  // Holding a reference keeps the old item's memory from being reused, so a new item cannot
  // compare equal to it by its pointer.
  page.history_item = platform::Retain(item);
  page.history_address = current;
  page.history_length = length;
  DeliverPlain(page, &Page::history_changed);
}
void OnUri(GObject*, GParamSpec*, gpointer data) { OnHistory(data); }
void OnBackForward(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) { OnHistory(data); }

// The host makes the window full screen through the window model; WebKit must not do it itself.
gboolean SetFullScreenElement(Page& page, bool contains) {
  Deliver(page.self.lock(), [contains](const std::shared_ptr<Page>& changed) {
    // Changed just before the event, so that a handler reading get_ContainsFullScreenElement finds
    // the value the event is about.
    changed->full_screen_element = contains;
    FireFromView(*changed, changed->full_screen_changed, static_cast<IUnknown*>(nullptr));
  });
  return TRUE;
}
gboolean OnEnterFullScreen(WebKitWebView*, gpointer data) {
  return SetFullScreenElement(*static_cast<Page*>(data), true);
}
gboolean OnLeaveFullScreen(WebKitWebView*, gpointer data) {
  return SetFullScreenElement(*static_cast<Page*>(data), false);
}

void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // An end that the program asked for through WebKit's API is no failure to report.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  DeliverProcessFailed(*static_cast<Page*>(data), COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
}

void OnResponsive(GObject* widget, GParamSpec*, gpointer data) {
  if (webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(widget))) return;
  DeliverProcessFailed(*static_cast<Page*>(data), COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
}

constexpr UINT kVirtualKeyF1 = 0x70;

// Keys the page may still hand back; older ones were answered long ago.
constexpr std::size_t kKeysRemembered = 32;

// Whether `event` is WebKit's second emission of a key the page left; otherwise it is remembered as
// one that may come back.
bool ComesBack(Page& page, const GdkEventKey& event) {
  // Time, key code and press or release together tell one event from another, even when a held key
  // repeats.
  const Page::KeyStamp stamp{event.time, event.hardware_keycode, event.type};
  auto& sent = page.keys_to_page;
  if (const auto found = std::find(sent.begin(), sent.end(), stamp); found != sent.end()) {
    sent.erase(found);
    return true;
  }
  // Keys the page consumes do not come back to remove their stamp, so the list is capped by
  // dropping the oldest.
  sent.push_back(stamp);
  if (sent.size() > kKeysRemembered) sent.pop_front();
  return false;
}

// The key's state as the host's platform reports it; X numbers keys 8 above their scan codes.
COREWEBVIEW2_PHYSICAL_KEY_STATUS PhysicalStatus(Page& page, const GdkEventKey& event, bool pressed) {
  // Updates keys_held as well as reading it, so it must run once per event. A first press adds the
  // key and reports it as not down before, a repeat finds it there, and the release removes it.
  auto& held = page.keys_held;
  const auto found = std::find(held.begin(), held.end(), event.hardware_keycode);
  const bool was_down = found != held.end();
  if (pressed && !was_down) held.push_back(event.hardware_keycode);
  if (!pressed && was_down) held.erase(found);
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  status.RepeatCount = 1;
  // Key code 67 gives scan code 59; codes up to 8 give 0 instead of wrapping around.
  status.ScanCode = event.hardware_keycode > 8 ? event.hardware_keycode - 8u : 0u;
  status.IsMenuKeyDown = (event.state & GDK_MOD1_MASK) != 0 ? TRUE : FALSE;
  // A release always follows a key that was down.
  status.WasKeyDown = was_down || !pressed ? TRUE : FALSE;
  status.IsKeyReleased = pressed ? FALSE : TRUE;
  return status;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  // A key released while another widget has the focus sends no release here; left in the list, its
  // next press would count as a repeat.
  static_cast<Page*>(data)->keys_held.clear();
  return FALSE;
}

// Function keys reach the host before the page, as accelerator keys; the host's answer is needed at
// once, so this one event is raised inside GTK's signal.
gboolean OnKeyBefore(GtkWidget*, GdkEventKey* event, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  // Comes before the other tests so that ordinary keys are remembered too. A second emission
  // passes on towards OnKeyAfter without the host being asked again.
  if (ComesBack(page, *event)) return FALSE;
  const bool function_key = event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F24;
  if (!function_key || page.closed || page.controller == nullptr) return FALSE;
  const bool pressed = event->type == GDK_KEY_PRESS;
  const auto kind = pressed ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  // Both numberings run in step from F1 to F24: F5 becomes 0x70 + 4 = 0x74.
  const auto args = webview2::MakeCom<KeyArgs>(kVirtualKeyF1 + (event->keyval - GDK_KEY_F1), kind,
                                               PhysicalStatus(page, *event, pressed));
  const ComPtr<ICoreWebView2Controller> sender(page.controller);
  Fire(page.closed, page.accelerator_key, sender.Get(),
       static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args.Get()));
  // TRUE ends the signal, so a key the host handled reaches neither the page nor OnKeyAfter.
  return args->handled() ? TRUE : FALSE;
}

// Runs only for keys WebKit handed back, the page having left them.
gboolean OnKeyAfter(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  const Page& page = *static_cast<Page*>(data);
  // The zoom setting is read at each key press, so a change by the host applies from the next one.
  const DefaultKeyAction action =
      DefaultKeyActionOf(event->keyval, static_cast<GdkModifierType>(event->state), page.zoom_control);
  if (action == DefaultKeyAction::kNone) return FALSE;
  RunDefaultKeyAction(WEBKIT_WEB_VIEW(widget), action);
  return TRUE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  const Page& page = *static_cast<Page*>(data);
  if (!page.zoom_control || (event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  // Only the sign counts: smooth deltas of -0.1 and -3 each zoom in by one level.
  double dy = event->direction == GDK_SCROLL_SMOOTH ? event->delta_y : 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (dy != 0) {
    RunDefaultKeyAction(WEBKIT_WEB_VIEW(widget), dy < 0 ? DefaultKeyAction::kZoomIn : DefaultKeyAction::kZoomOut);
  }
  // Ctrl with the wheel is consumed even when it does not zoom, as with a sideways step, so that
  // the page does not scroll.
  return TRUE;
}

void OnZoom(GObject*, GParamSpec*, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  // A change made through SetZoomByHost is no news to the host; zooming by key or wheel is passed
  // on.
  if (page.zoom_by_host) return;
  Deliver(page.self.lock(), [](const std::shared_ptr<Page>& zoomed) {
    // The controller is this event's sender and may be gone by the time the task runs.
    if (zoomed->controller == nullptr) return;
    const ComPtr<ICoreWebView2Controller> sender(zoomed->controller);
    Fire(zoomed->closed, zoomed->zoom_changed, sender.Get(), static_cast<IUnknown*>(nullptr));
  });
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  // TRUE suppresses WebKit's menu. The setting is read at each opening, so a change needs no
  // reconnecting.
  return static_cast<Page*>(data)->context_menus ? FALSE : TRUE;
}

gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data) {
  ++static_cast<Page*>(data)->frames_drawn;
  return FALSE;
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
  return static_cast<Page*>(data)->script_dialogs ? FALSE : TRUE;
}

// The cast hides the handler's signature from the compiler, so it must be matched to the signal's
// by hand. GLib gets the bare Page address and holds no reference: the Page must outlive the
// connection.
template <typename Function>
void Connect(gpointer instance, const char* signal, Function function, Page& page, bool after = false) {
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(function), &page, nullptr,
                        after ? G_CONNECT_AFTER : GConnectFlags{});
}

}  // namespace

// Posts an action to the main thread instead of running it inside the current signal, so host code
// may close the page or start a load without doing so under WebKit's call. The task's shared
// pointer keeps the Page alive until then; a null one posts nothing.
void Deliver(const std::shared_ptr<Page>& page, PageAction action) {
  if (!page) return;
  win32model::PostMainThreadTask([page, action = std::move(action)] {
    // Tested when the task runs, not when it is posted, so closing silences what is still queued.
    if (!page->closed) action(page);
  });
}

void ConnectSignals(Page& page) {
  gpointer view = page.widget.get();
  Connect(view, "decide-policy", OnDecidePolicy, page);
  Connect(view, "create", OnCreate, page);
  Connect(view, "load-changed", OnLoadChanged, page);
  Connect(view, "load-failed", OnLoadFailed, page);
  Connect(view, "load-failed-with-tls-errors", OnTlsFailed, page);
  Connect(view, "notify::title", OnTitle, page);
  Connect(view, "notify::uri", OnUri, page);
  Connect(view, "enter-fullscreen", OnEnterFullScreen, page);
  Connect(view, "leave-fullscreen", OnLeaveFullScreen, page);
  Connect(view, "web-process-terminated", OnProcessTerminated, page);
  Connect(view, "notify::is-web-process-responsive", OnResponsive, page);
  Connect(view, "key-press-event", OnKeyBefore, page);
  Connect(view, "key-release-event", OnKeyBefore, page);
  Connect(view, "key-press-event", OnKeyAfter, page, true);
  Connect(view, "focus-out-event", OnFocusOut, page);
  Connect(view, "scroll-event", OnScroll, page);
  Connect(view, "notify::zoom-level", OnZoom, page);
  Connect(view, "context-menu", OnContextMenu, page);
  Connect(view, "script-dialog", OnScriptDialog, page);
  Connect(view, "draw", OnDraw, page);
  // The history list is an object of its own, so ClosePage has to disconnect it separately from
  // the view.
  Connect(webkit_web_view_get_back_forward_list(page.widget.get()), "changed", OnBackForward, page);
}

void ClosePage(Page& page) {
  // Set first, so that queued deliveries and anything the steps below set off find the page
  // closed.
  page.closed = true;
  page.passwords.reset();
  page.permissions.reset();
  if (page.widget) {
    // Matches the Page address that Connect passed as data; a signal left connected could reach a
    // Page that no longer exists.
    g_signal_handlers_disconnect_by_data(page.widget.get(), &page);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(page.widget.get()), &page);
  }
  // Drops the references to the host's handlers, which may in turn hold the view and keep it
  // alive.
  page.ClearHandlers();
}

ComPtr<ICoreWebView2> MakeView(const std::shared_ptr<Page>& page) {
  // Adopt takes over the reference the new object starts with instead of adding another.
  return ComPtr<ICoreWebView2>::Adopt(new ViewObject(page));
}

HRESULT SubscribeKeys(Page& page, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                      EventRegistrationToken* token) {
  return Subscribe(page, page.accelerator_key, handler, token);
}

HRESULT SubscribeZoom(Page& page, ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token) {
  return Subscribe(page, page.zoom_changed, handler, token);
}

void SetZoomByHost(Page& page, double factor) {
  // The zoom property notifies inside the call, so OnZoom sees the flag before it is cleared. The
  // widget must still exist here.
  page.zoom_by_host = true;
  webkit_web_view_set_zoom_level(page.widget.get(), factor);
  page.zoom_by_host = false;
}

// Null becomes an empty string here and in Narrow, so strings that WebKit may leave out can be
// passed straight in.
std::wstring Wide(const char* text) { return text != nullptr ? win32::Utf8ToWide(text) : std::wstring(); }

std::string Narrow(LPCWSTR text) { return text != nullptr ? win32::WideToUtf8(text) : std::string(); }

}  // namespace webkit_runtime

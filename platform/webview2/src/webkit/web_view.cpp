#include "web_view.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#include "../event_args.h"
#include "error_status.h"
#include "keys.h"
#include "win32/model.h"

namespace webkit_runtime {
namespace {

using webview2::CompletedArgs;
using webview2::Fire;
using webview2::KeyArgs;
using webview2::NewWindowArgs;
using webview2::ProcessFailedArgs;
using webview2::Read;
using webview2::ReadBool;
using webview2::StartingArgs;

// What a call on a closed view answers.
constexpr HRESULT kClosed = HRESULT_FROM_WIN32(5023);  // ERROR_INVALID_STATE

template <typename Handler>
HRESULT Subscribe(Page& page, std::vector<ComPtr<Handler>>& list, Handler* handler, EventRegistrationToken* token) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  if (page.closed) return kClosed;
  list.emplace_back(handler);
  static std::int64_t last_token = 0;
  token->value = ++last_token;
  return S_OK;
}

template <typename Handler, typename Args>
void FireFromView(Page& page, const std::vector<ComPtr<Handler>>& handlers, Args* args) {
  if (page.view == nullptr) return;
  const ComPtr<ICoreWebView2> sender(page.view);
  Fire(page.closed, handlers, sender.Get(), args);
}

// Settings kept by WebKit where it has them, by the page otherwise.

class SettingsObject final : public webview2::ComObject<ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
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

 private:
  WebKitSettings* Settings() const {
    return page_->widget != nullptr ? webkit_web_view_get_settings(page_->widget) : nullptr;
  }
  static HRESULT Put(bool& value, BOOL in) {
    value = in != FALSE;
    return S_OK;
  }

  std::shared_ptr<Page> page_;
};

struct ScriptCall {
  std::shared_ptr<Page> page;
  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  HRESULT outcome = S_OK;
  std::wstring json = L"null";
  if (value == nullptr) {
    outcome = E_FAIL;
    g_clear_error(&error);
  } else {
    // Undefined and functions have no JSON form.
    if (char* text = jsc_value_to_json(value, 0)) {
      json = Wide(text);
      g_free(text);
    }
    g_object_unref(value);
  }
  if (!call->handler) return;
  Deliver(call->page, [handler = call->handler, outcome, json](const std::shared_ptr<Page>&) {
    handler->Invoke(outcome, json.c_str());
  });
}

class ViewObject final : public webview2::ViewSubscriptions<ViewObject> {
 public:
  explicit ViewObject(std::shared_ptr<Page> page)
      : page_(std::move(page)), settings_(webview2::MakeCom<SettingsObject>(page_)) {
    page_->view = this;
  }
  ~ViewObject() override { page_->view = nullptr; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (settings == nullptr) return E_POINTER;
    settings_->AddRef();
    *settings = settings_.Get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    return webview2::CopyOut(Text(page_->widget ? webkit_web_view_get_uri(page_->widget) : nullptr), uri);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    return webview2::CopyOut(Text(page_->widget ? webkit_web_view_get_title(page_->widget) : nullptr), title);
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
    return ReadBool(page_->full_screen_element, contains);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    const std::string address = Narrow(uri);
    if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) return E_INVALIDARG;
    if (page_->widget == nullptr) return kClosed;
    webkit_web_view_load_uri(page_->widget, address.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (page_->widget == nullptr) return kClosed;
    webkit_web_view_reload(page_->widget);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    if (page_->widget == nullptr) return kClosed;
    webkit_web_view_evaluate_javascript(page_->widget, Narrow(script).c_str(), -1, nullptr, nullptr, nullptr,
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

void Complete(Page& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  const auto args = webview2::MakeCom<CompletedArgs>(success, status, http_status);
  FireFromView(page, page.completed, static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.Get()));
}

void DeliverCompletion(Page& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  Deliver(page.self.lock(), [success, status, http_status](const std::shared_ptr<Page>& completed) {
    Complete(*completed, success, status, http_status);
  });
}

template <typename Handler>
void DeliverPlain(Page& page, std::vector<ComPtr<Handler>> webview2::EventHandlers::*handlers) {
  Deliver(page.self.lock(), [handlers](const std::shared_ptr<Page>& changed) {
    FireFromView(*changed, (*changed).*handlers, static_cast<IUnknown*>(nullptr));
  });
}

void DeliverNewWindow(Page& page, const char* uri) {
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

using DecisionRef = std::shared_ptr<WebKitPolicyDecision>;

// The host sees the start and may cancel it; WebKit waits for the answer, so a cancelled request
// never leaves.
void AskHost(Page& page, WebKitPolicyDecision* decision, const char* uri) {
  const DecisionRef held(WEBKIT_POLICY_DECISION(g_object_ref(decision)), g_object_unref);
  Deliver(page.self.lock(), [held, address = Wide(uri)](const std::shared_ptr<Page>& started) {
    const auto args = webview2::MakeCom<StartingArgs>(address);
    FireFromView(*started, started->starting, static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    if (!args->cancelled()) {
      webkit_policy_decision_use(held.get());
      return;
    }
    started->cancel_pending = true;
    webkit_policy_decision_ignore(held.get());
    Deliver(started, [](const std::shared_ptr<Page>& cancelled) {
      Complete(*cancelled, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
    });
  });
}

const char* RequestUri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Never a second window: the host decides where the address goes.
    DeliverNewWindow(page, RequestUri(action));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // WebKitGTK does not tell which frame a navigation is for: a frame's own loads reach the host too,
  // and its policy applies to them as to the view's.
  AskHost(page, decision, RequestUri(action));
  return TRUE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  DeliverNewWindow(*static_cast<Page*>(data), RequestUri(action));
  return nullptr;
}

int MainResourceStatus(WebKitWebView* widget) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(widget);
  WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
  return response != nullptr ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}

void OnLoadChanged(WebKitWebView* widget, WebKitLoadEvent event, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    page.load_failed = false;
    page.cancel_pending = false;
  }
  if (event != WEBKIT_LOAD_FINISHED || page.load_failed) return;
  DeliverCompletion(page, true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, MainResourceStatus(widget));
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  const bool host_cancelled =
      std::exchange(page.cancel_pending, false) &&
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  // Handled here so that WebKit loads no error page of its own, which would complete as a success.
  if (page.load_failed) return TRUE;
  page.load_failed = true;
  // The host's cancel completed already.
  if (!host_cancelled) DeliverCompletion(page, false, WebErrorStatusOf(error), 0);
  return TRUE;
}

gboolean OnTlsFailed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  if (page.load_failed) return FALSE;
  page.load_failed = true;
  DeliverCompletion(page, false, TlsErrorStatusOf(errors), 0);
  return FALSE;
}

void OnTitle(GObject*, GParamSpec*, gpointer data) { DeliverPlain(*static_cast<Page*>(data), &Page::title_changed); }
void OnHistory(gpointer data) { DeliverPlain(*static_cast<Page*>(data), &Page::history_changed); }
void OnUri(GObject*, GParamSpec*, gpointer data) { OnHistory(data); }
void OnBackForward(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) { OnHistory(data); }

// The host makes the window full screen through the window model; WebKit must not do it itself.
gboolean SetFullScreenElement(Page& page, bool contains) {
  Deliver(page.self.lock(), [contains](const std::shared_ptr<Page>& changed) {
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
  const Page::KeyStamp stamp{event.time, event.hardware_keycode, event.type};
  auto& sent = page.keys_to_page;
  if (const auto found = std::find(sent.begin(), sent.end(), stamp); found != sent.end()) {
    sent.erase(found);
    return true;
  }
  sent.push_back(stamp);
  if (sent.size() > kKeysRemembered) sent.pop_front();
  return false;
}

// Function keys reach the host before the page, as accelerator keys; the host's answer is needed at
// once, so this one event is raised inside GTK's signal.
gboolean OnKeyBefore(GtkWidget*, GdkEventKey* event, gpointer data) {
  Page& page = *static_cast<Page*>(data);
  if (ComesBack(page, *event)) return FALSE;
  const bool function_key = event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F24;
  if (!function_key || page.closed || page.controller == nullptr) return FALSE;
  const auto kind =
      event->type == GDK_KEY_PRESS ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  const auto args = webview2::MakeCom<KeyArgs>(kVirtualKeyF1 + (event->keyval - GDK_KEY_F1), kind);
  const ComPtr<ICoreWebView2Controller> sender(page.controller);
  Fire(page.closed, page.accelerator_key, sender.Get(), static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args.Get()));
  return args->handled() ? TRUE : FALSE;
}

// Runs only for keys WebKit handed back, the page having left them.
gboolean OnKeyAfter(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  const Page& page = *static_cast<Page*>(data);
  const DefaultKeyAction action =
      DefaultKeyActionOf(event->keyval, static_cast<GdkModifierType>(event->state), page.zoom_control);
  if (action == DefaultKeyAction::kNone) return FALSE;
  RunDefaultKeyAction(WEBKIT_WEB_VIEW(widget), action);
  return TRUE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  const Page& page = *static_cast<Page*>(data);
  if (!page.zoom_control || (event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  double dy = event->direction == GDK_SCROLL_SMOOTH ? event->delta_y : 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (dy != 0) {
    RunDefaultKeyAction(WEBKIT_WEB_VIEW(widget), dy < 0 ? DefaultKeyAction::kZoomIn : DefaultKeyAction::kZoomOut);
  }
  return TRUE;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
  return static_cast<Page*>(data)->context_menus ? FALSE : TRUE;
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
  return static_cast<Page*>(data)->script_dialogs ? FALSE : TRUE;
}

template <typename Function>
void Connect(gpointer instance, const char* signal, Function function, Page& page, bool after = false) {
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(function), &page, nullptr,
                        after ? G_CONNECT_AFTER : GConnectFlags{});
}

}  // namespace

void Deliver(const std::shared_ptr<Page>& page, PageAction action) {
  if (!page) return;
  win32model::PostMainThreadTask([page, action = std::move(action)] {
    if (!page->closed) action(page);
  });
}

void ConnectSignals(Page& page) {
  gpointer view = page.widget;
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
  Connect(view, "scroll-event", OnScroll, page);
  Connect(view, "context-menu", OnContextMenu, page);
  Connect(view, "script-dialog", OnScriptDialog, page);
  Connect(webkit_web_view_get_back_forward_list(page.widget), "changed", OnBackForward, page);
}

void ClosePage(Page& page) {
  page.closed = true;
  if (page.widget != nullptr) {
    g_signal_handlers_disconnect_by_data(page.widget, &page);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(page.widget), &page);
  }
  // The host's handlers go now, so none of them outlives what it points back to.
  page.starting.clear();
  page.completed.clear();
  page.new_window.clear();
  page.title_changed.clear();
  page.history_changed.clear();
  page.full_screen_changed.clear();
  page.process_failed.clear();
  page.accelerator_key.clear();
}

ComPtr<ICoreWebView2> MakeView(const std::shared_ptr<Page>& page) {
  return ComPtr<ICoreWebView2>::Adopt(new ViewObject(page));
}

HRESULT SubscribeKeys(Page& page, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                      EventRegistrationToken* token) {
  return Subscribe(page, page.accelerator_key, handler, token);
}

std::wstring Wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
  wide.pop_back();  // the terminator
  return wide;
}

std::string Narrow(LPCWSTR text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

}  // namespace webkit_runtime

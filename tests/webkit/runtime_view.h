// The WebKitGTK runtime through the loader, as the host sees it: an environment, and views whose events
// are recorded, in a top-level window of the window model.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "glib_pump.h"
#include "webview2/com_callback.h"
#include "webview2/runtime_module.h"
#include "webview2/text.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace webkit_test {

using webview2::ComPtr;
using webview2::MakeCallback;
using webview2::ReadText;

inline constexpr wchar_t kTopClass[] = L"WEBKIT_RUNTIME_TEST";

// Widens one char at a time without decoding, so it suits ASCII text only: "abc" gives three wide
// characters, but a letter stored as two UTF-8 bytes would give two.
inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Runs GLib's loop and the model's queue until `done`, within a real-time limit: WebKit's processes
// answer when they do.
inline bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return presenter_test::Pump(done, limit);
}

// Lets work already under way arrive: the queue and GLib until both stay idle for a moment.
inline void Settle() {
  // The condition never holds, so it cannot end the wait; the 300 ms passed here replaces the 20
  // second default that would otherwise be the limit.
  Pump([] { return false; }, std::chrono::milliseconds(300));
}

// Turns the asynchronous creation into a blocking call. The result is null if the call is refused
// at once, if the handler reports a failure, or if no answer comes within the default limit, so
// callers must test it.
inline ComPtr<ICoreWebView2Environment> CreateEnvironment(const std::wstring& folder) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  CreateCoreWebView2EnvironmentOptions(options.Receive());
  // The options have to be filled in before the create call below, which receives them.
  options->put_Language(L"fr-FR");
  ComPtr<ICoreWebView2Environment> made;
  bool done = false;
  const auto handler = MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](HRESULT result, ICoreWebView2Environment* environment) {
        // Set on failure too, so that a failed creation ends the wait at once instead of running
        // to the limit; `made` then stays null.
        done = true;
        if (SUCCEEDED(result)) made = ComPtr(environment);
        return S_OK;
      });
  if (FAILED(CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), options.Get(), handler.Get()))) {
    return nullptr;
  }
  Pump([&] { return done; });
  return made;
}

// One finished navigation. `http_status` stays 0 when the event arguments offer no status code;
// Load also puts its own negative values there.
struct Completion {
  bool success;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  int http_status;
};

// Everything the view raised, and the answers the test gives to its events.
struct Record {
  // Every address announced, including those that `cancel` then refuses.
  std::vector<std::wstring> starts;
  std::vector<Completion> completions;
  std::vector<std::wstring> new_windows;
  int titles = 0;
  int history = 0;
  std::vector<bool> full_screen;
  std::vector<COREWEBVIEW2_PROCESS_FAILED_KIND> failures;
  std::vector<UINT> accelerators;  // key-downs
  // Grows in step with `accelerators`, so the same index describes the same key-down: a key held
  // through one repeat gives `false, true` here.
  std::vector<bool> repeats;       // of each key-down: the key was down already
  int zoom_changes = 0;
  // Read at each event, so a test can switch it between key presses. It applies to every kind of
  // key event, though only key-downs are recorded.
  bool handle_accelerators = false;
  // Called for each starting navigation, so it must always hold a callable: an empty function
  // would throw inside the handler. The default lets everything through.
  std::function<bool(const std::wstring&)> cancel = [](const std::wstring&) { return false; };
};

// One web view in a shown top-level window, its events recorded.
class View {
 public:
  // Blocks until the controller exists or the wait gives up. After a failure the controller and
  // view stay null and nothing is subscribed, so a test must check `controller()` before it uses
  // the other members.
  View(ICoreWebView2Environment* environment, HWND parent) {
    bool done = false;
    const auto handler = MakeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&](HRESULT result, ICoreWebView2Controller* controller) {
          done = true;
          if (SUCCEEDED(result)) controller_ = ComPtr(controller);
          return S_OK;
        });
    if (FAILED(environment->CreateCoreWebView2Controller(parent, handler.Get()))) return;
    // Read between the create call and the pump: `done` can be true here only if the handler ran
    // inside the call itself.
    called_back_early_ = done;
    Pump([&] { return done; });
    if (!controller_) return;
    controller_->get_CoreWebView2(view_.Receive());
    // Takes the last child in the parent's list as this view's window, so it must be read before
    // another child is added to the same parent.
    child_ = win32model::ChildrenOf(parent).back();
    controller_->put_Bounds(RECT{0, 0, 640, 400});
    // Needs both `controller_` and `view_`. Events raised before this point are not in the record.
    Subscribe();
  }
  // Closes the controller while `record` is still alive, since members are destroyed only after
  // this body; handlers that run during the close can still write to it.
  ~View() {
    if (controller_) controller_->Close();
  }

  ICoreWebView2* operator->() const { return view_.Get(); }
  ICoreWebView2Controller* controller() const { return controller_.Get(); }
  bool called_back_early() const { return called_back_early_; }
  Record record;

  // Navigates and waits for that navigation's completion.
  Completion Load(const std::string& address) {
    // Counted before navigating, so a completion raised inside Navigate is noticed too. With two
    // already recorded, the wait ends at the third. Any new completion ends it, so no earlier
    // navigation should still be under way.
    const std::size_t before = record.completions.size();
    // The status tells the two failures apart: -1 means Navigate refused the address, -2 below
    // that no completion came in time.
    if (FAILED(view_->Navigate(Wide(address).c_str()))) return {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, -1};
    if (!Pump([&] { return record.completions.size() > before; })) {
      return {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, -2};
    }
    return record.completions.back();
  }

  struct ScriptResult {
    // Still E_UNEXPECTED after Run if the completion handler was never called.
    HRESULT result = E_UNEXPECTED;
    std::wstring json;
  };
  // Waits for the script's answer and returns it as JSON text, so a string result arrives with its
  // quotes. The HRESULT of the ExecuteScript call itself is not kept.
  ScriptResult Run(const std::wstring& script) {
    ScriptResult out;
    bool done = false;
    view_->ExecuteScript(script.c_str(),
                         MakeCallback<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT result, LPCWSTR json) {
                           done = true;
                           // A null result becomes an empty string, because a wide string cannot
                           // be built from a null pointer.
                           out = {result, json != nullptr ? json : L""};
                           return S_OK;
                         }).Get());
    Pump([&] { return done; });
    return out;
  }

  // What the window shows: the page with room for questions over it.
  GtkWidget* Holder() const { return GTK_WIDGET(win32model::NativeContent(child_)); }
  // The web view is the holder's single child. The pointer is borrowed, so callers must not unref
  // it.
  WebKitWebView* Widget() const { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(Holder()))); }

  std::wstring Source() const {
    return ReadText([&](LPWSTR* text) { return view_->get_Source(text); });
  }
  std::wstring Title() const {
    return ReadText([&](LPWSTR* text) { return view_->get_DocumentTitle(text); });
  }

 private:
  // The handlers keep a reference to this object's `record`, so the View must stay at the same
  // address while they are registered. One token serves every registration and is overwritten each
  // time, because no handler is removed individually.
  void Subscribe() {
    EventRegistrationToken token{};
    Record& r = record;
    controller_->add_ZoomFactorChanged(
        MakeCallback<ICoreWebView2ZoomFactorChangedEventHandler>([&r](ICoreWebView2Controller*, IUnknown*) {
          ++r.zoom_changes;
          return S_OK;
        }).Get(),
        &token);
    controller_->add_AcceleratorKeyPressed(
        MakeCallback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [&r](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
              COREWEBVIEW2_KEY_EVENT_KIND kind{};
              UINT key = 0;
              args->get_KeyEventKind(&kind);
              args->get_VirtualKey(&key);
              COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
              args->get_PhysicalKeyStatus(&status);
              if (kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) {
                r.accelerators.push_back(key);
                r.repeats.push_back(status.WasKeyDown != FALSE);
              }
              if (r.handle_accelerators) args->put_Handled(TRUE);
              return S_OK;
            })
            .Get(),
        &token);
    view_->add_NavigationStarting(
        MakeCallback<ICoreWebView2NavigationStartingEventHandler>([&r](ICoreWebView2*,
                                                                       ICoreWebView2NavigationStartingEventArgs* args) {
          const std::wstring uri = ReadText([&](LPWSTR* t) { return args->get_Uri(t); });
          // Recorded before `cancel` is asked, so the callback already finds the address in
          // `starts`.
          r.starts.push_back(uri);
          if (r.cancel(uri)) args->put_Cancel(TRUE);
          return S_OK;
        }).Get(),
        &token);
    view_->add_NavigationCompleted(MakeCallback<ICoreWebView2NavigationCompletedEventHandler>(
                                       [&r](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                         Completion completion{};
                                         BOOL success = FALSE;
                                         args->get_IsSuccess(&success);
                                         completion.success = success != FALSE;
                                         args->get_WebErrorStatus(&completion.status);
                                         ComPtr<ICoreWebView2NavigationCompletedEventArgs> base(args);
                                         // The HTTP status belongs to a later version of the
                                         // arguments interface, so it is queried for; without it
                                         // the zero from the initialisation remains.
                                         if (auto args2 = base.As<ICoreWebView2NavigationCompletedEventArgs2>()) {
                                           args2->get_HttpStatusCode(&completion.http_status);
                                         }
                                         r.completions.push_back(completion);
                                         return S_OK;
                                       })
                                       .Get(),
                                   &token);
    view_->add_NewWindowRequested(
        MakeCallback<ICoreWebView2NewWindowRequestedEventHandler>([&r](ICoreWebView2*,
                                                                       ICoreWebView2NewWindowRequestedEventArgs* args) {
          r.new_windows.push_back(ReadText([&](LPWSTR* t) { return args->get_Uri(t); }));
          // Marks the request as dealt with, so the runtime opens no window of its own and the
          // test only sees the address.
          args->put_Handled(TRUE);
          return S_OK;
        }).Get(),
        &token);
    view_->add_DocumentTitleChanged(
        MakeCallback<ICoreWebView2DocumentTitleChangedEventHandler>([&r](ICoreWebView2*, IUnknown*) {
          ++r.titles;
          return S_OK;
        }).Get(),
        &token);
    view_->add_HistoryChanged(MakeCallback<ICoreWebView2HistoryChangedEventHandler>([&r](ICoreWebView2*, IUnknown*) {
                                ++r.history;
                                return S_OK;
                              }).Get(),
                              &token);
    view_->add_ContainsFullScreenElementChanged(
        MakeCallback<ICoreWebView2ContainsFullScreenElementChangedEventHandler>([&r](ICoreWebView2* sender, IUnknown*) {
          BOOL contains = FALSE;
          sender->get_ContainsFullScreenElement(&contains);
          // Stores the state after each change, so entering and then leaving full screen gives
          // `true, false`.
          r.full_screen.push_back(contains != FALSE);
          return S_OK;
        }).Get(),
        &token);
    view_->add_ProcessFailed(
        MakeCallback<ICoreWebView2ProcessFailedEventHandler>([&r](ICoreWebView2*,
                                                                  ICoreWebView2ProcessFailedEventArgs* args) {
          COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
          args->get_ProcessFailedKind(&kind);
          r.failures.push_back(kind);
          return S_OK;
        }).Get(),
        &token);
  }

  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool called_back_early_ = false;
  HWND child_ = nullptr;
};

// Leaves every message to the default handling, so resizing the window does not resize a view: its
// bounds stay as last set through the controller.
inline LRESULT CALLBACK TopProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A shown top-level window of the model for views to live in.
inline HWND OpenTopWindow() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = TopProcedure;
  window_class.lpszClassName = kTopClass;
  // The result is not checked: by Win32 rules, registering the same name again fails and leaves
  // the first class usable, so further windows can still be created.
  RegisterClassW(&window_class);
  const HWND window =
      CreateWindowExW(0, kTopClass, L"Essai", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  // The caller owns the window; nothing here destroys it, and closing a View closes only its
  // controller.
  return window;
}

}  // namespace webkit_test

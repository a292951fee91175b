// The WebKitGTK runtime's controller, view and the state they share with WebKit's signal handlers.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../event_args.h"
#include "features/passwords.h"
#include "features/permissions.h"
#include "features/prompt_bar.h"
#include "platform/owners.h"
#include "webview2/com_ptr.h"

namespace webkit_runtime {

using webview2::ComPtr;

// What a call on a closed view answers.
inline constexpr HRESULT kClosed = HRESULT_FROM_WIN32(5023);  // ERROR_INVALID_STATE

// One controller's web view and the host's handlers. Signal handlers and queued work reach it through
// plain pointers or shared references; after Close it is inert and nothing reaches the host.
struct Page : webview2::EventHandlers {
  Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  std::weak_ptr<Page> self;              // for signal handlers, which get the plain pointer
  platform::Ref<WebKitWebView> widget;   // dropped by Close
  std::unique_ptr<PromptBar> bar;        // holds the widget in the window, with questions over it
  std::unique_ptr<Passwords> passwords;  // while password autosave is on
  std::unique_ptr<PermissionPrompts> permissions;
  HWND child = nullptr;
  bool closed = false;
  bool visible = true;
  RECT bounds{};
  // Plain: each object clears its own when it goes.
  ICoreWebView2* view = nullptr;
  ICoreWebView2Controller* controller = nullptr;

  // Settings WebKit has no place for.
  bool status_bar = true;
  bool zoom_control = true;
  bool context_menus = true;
  bool script_dialogs = true;
  // WebKit has no autofill of ordinary fields: the value is kept and does nothing.
  bool general_autofill = true;

  bool full_screen_element = false;
  ULONGLONG frames_drawn = 0;  // GTK's draws of the widget
  // The zoom being set by the host, which hears only of the user's zooming.
  bool zoom_by_host = false;
  // The top-level document's loads, which are all the host hears of: WebKit reports the start, commit,
  // end and failure of the main frame's loads only, and says of each response whether it is the main
  // frame's document. Frames load whatever they load, unseen.
  unsigned load = 0;            // numbers the top-level loads, from their start
  bool load_announced = false;  // the host has heard the current one start
  bool load_failed = false;     // the current one already completed as a failure
  unsigned cancelled_load = 0;  // the one the host cancelled: its end was reported as cancelled already
  // The current history entry, its address and the history's length when the host last heard of a change.
  platform::Ref<WebKitBackForwardListItem> history_item;
  std::string history_address;
  guint history_length = 0;
  // Keys handed on to the page, to know WebKit's second emission of those the page leaves.
  struct KeyStamp {
    guint32 time;
    guint16 code;
    GdkEventType type;
    bool operator==(const KeyStamp&) const = default;
  };
  std::deque<KeyStamp> keys_to_page;
  // Function keys pressed and not yet released: a press of one of them is the key repeating, as X
  // sends a held key's repeats as presses alone. Losing the focus forgets them, as their releases go
  // elsewhere.
  std::vector<guint16> keys_held;
};

// Runs `action` through the host's message loop, unless the page was closed by then.
using PageAction = std::function<void(const std::shared_ptr<Page>& page)>;
void Deliver(const std::shared_ptr<Page>& page, PageAction action);

// Connects WebKit's signals of `page->widget` to the host's events; Close disconnects them.
void ConnectSignals(Page& page);
// Drops every handler and signal; nothing reaches the host after this.
void ClosePage(Page& page);

// The controller's accelerator key event, kept with the page's other handlers.
HRESULT SubscribeKeys(Page& page, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                      EventRegistrationToken* token);

HRESULT SubscribeZoom(Page& page, ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token);
// Sets the zoom without telling the host.
void SetZoomByHost(Page& page, double factor);

// The view object over `page`, for the controller to hand out.
ComPtr<ICoreWebView2> MakeView(const std::shared_ptr<Page>& page);
// A new controller with a web view of `context` in a new child window of `parent`, its permissions
// answered from `permissions`; null when the parent is gone.
ComPtr<ICoreWebView2Controller> MakeController(WebKitWebContext* context, std::shared_ptr<PermissionStore> permissions,
                                               HWND parent);

// UTF-8 and the host's wide text.
std::wstring Wide(const char* text);
std::string Narrow(LPCWSTR text);

}  // namespace webkit_runtime

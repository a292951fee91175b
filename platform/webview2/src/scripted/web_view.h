// A scripted page's controller, view and settings, and the rules of what the page does: how a navigation
// starts, may be cancelled and completes, and how the page's own doings reach the host. Shared by the
// tests' runtime (the window model's virtual time) and the Windows stand-in (real time); each brings its
// Rules, and the stand-in a Surface to draw on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "../event_args.h"
#include "webview2/com_ptr.h"
#include "webview2/scripted_page.h"

namespace webview2::scripted {

struct Page;

// The runtime's side that pages consult: what navigations do and the delivery of work.
class Rules {
 public:
  virtual Outcome OutcomeFor(const std::wstring& address) const = 0;
  // How a script run in the page at `source` completes.
  virtual HRESULT ScriptResult(const std::wstring& source, std::wstring* json) const = 0;
  // Runs `task` through the host's message loop after `delay`, never inside the current call.
  virtual void After(Micros delay, std::function<void()> task) = 0;
  // A navigation to `address` completed in `page`, as navigation number `navigation`.
  virtual void Loaded(const std::shared_ptr<Page>& /*page*/, const std::wstring& /*address*/, int /*navigation*/) {}

 protected:
  ~Rules() = default;
};

// Where a page is shown, when it is: told what the host does to the view and when what the page shows
// changes. Closed with its controller.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void Show(bool visible) = 0;
  virtual void Place(const RECT& bounds) = 0;
  virtual void Focus() = 0;
  // The page's address, title or zoom changed.
  virtual void Update() = 0;
};

// One controller's state, shared by its COM objects and kept by the runtime for the record.
struct Page : EventHandlers, std::enable_shared_from_this<Page> {
  Page(Rules& rules, const Offers& offers, HWND parent) : rules(rules), offers(offers) { record.parent = parent; }

  Rules& rules;
  const Offers offers;
  ViewRecord record;
  // Plain: each object clears its own when it goes. Events go out with them as senders.
  ICoreWebView2* view = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  // Dropped when the controller closes, so nothing is drawn for a closed view.
  std::unique_ptr<Surface> surface;

  int pending_navigation = 0;  // the started navigation not yet completed, 0 for none
  int last_navigation = 0;
};

// Runs `action` on the page later, unless its controller was closed by then.
using PageAction = std::function<void(const std::shared_ptr<Page>& page)>;
void Deliver(const std::shared_ptr<Page>& page, Micros delay, PageAction action);

// A new controller over `page`, with a view unless the page records none.
ComPtr<ICoreWebView2Controller> MakeController(const std::shared_ptr<Page>& page);

// The page's own doings, as a test or a script has them.
void StartNavigation(const std::shared_ptr<Page>& page, const std::wstring& address);
void RequestWindow(const std::shared_ptr<Page>& page, const std::wstring& address);
void ChangeTitle(const std::shared_ptr<Page>& page, const std::wstring& title);
void ChangeHistory(const std::shared_ptr<Page>& page);
void SetFullScreenElement(const std::shared_ptr<Page>& page, bool contains);
// `unhandled` runs after the host's handlers when none of them handled the key.
void PressKey(const std::shared_ptr<Page>& page, UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind,
              const COREWEBVIEW2_PHYSICAL_KEY_STATUS& status, INT lparam = 0,
              std::function<void()> unhandled = nullptr);
void FailProcess(const std::shared_ptr<Page>& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
void ZoomByUser(const std::shared_ptr<Page>& page, double factor);

}  // namespace webview2::scripted

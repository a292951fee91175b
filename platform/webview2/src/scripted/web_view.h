// The scripted runtime's controller, view and page, and what they need from the runtime.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../event_args.h"
#include "webview2/com_ptr.h"
#include "webview2/scripted_runtime.h"

namespace webview2::scripted {

// The runtime's side that pages consult: rules the test set and the delivery of work.
class Rules {
 public:
  virtual Outcome OutcomeFor(const std::wstring& address) const = 0;
  virtual HRESULT ScriptResult(std::wstring* json) const = 0;
  // Runs `task` through the host's message loop after `delay` of model time.
  virtual void After(win32model::Micros delay, std::function<void()> task) = 0;

 protected:
  ~Rules() = default;
};

class ViewObject;
class ControllerObject;

// One controller's state, shared by its COM objects and kept by the runtime for the record.
struct Page : EventHandlers {
  Page(Rules& rules, const Offers& offers, HWND parent) : rules(rules), offers(offers) { record.parent = parent; }

  Rules& rules;
  const Offers offers;
  ViewRecord record;
  // Plain: each object clears its own when it goes.
  ViewObject* view = nullptr;
  ControllerObject* controller = nullptr;

  int pending_navigation = 0;  // the started navigation not yet completed, 0 for none
  int last_navigation = 0;
};

// Runs `action` on the page later, unless its controller was closed by then.
using PageAction = std::function<void(const std::shared_ptr<Page>& page)>;
void Deliver(const std::shared_ptr<Page>& page, win32model::Micros delay, PageAction action);

// A new controller over `page`, with a view unless the page records none.
ComPtr<ICoreWebView2Controller> MakeController(const std::shared_ptr<Page>& page);

// The page's own doings, as the test scripts them.
void StartNavigation(const std::shared_ptr<Page>& page, const std::wstring& address);
void RequestWindow(const std::shared_ptr<Page>& page, const std::wstring& address);
void ChangeTitle(const std::shared_ptr<Page>& page, const std::wstring& title);
void ChangeHistory(const std::shared_ptr<Page>& page);
void SetFullScreenElement(const std::shared_ptr<Page>& page, bool contains);
void PressKey(const std::shared_ptr<Page>& page, UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind, bool repeat);
void FailProcess(const std::shared_ptr<Page>& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
void ZoomByUser(const std::shared_ptr<Page>& page, double factor);

}  // namespace webview2::scripted

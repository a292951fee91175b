// A runtime for tests, loaded like the real one: the test says what each navigation does and raises the
// page's events; the runtime records what the host did. Every completion and event reaches the host
// through the message loop, never inside the call that caused it and never after its controller was
// closed. Navigations last a stated virtual time (win32model). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "webview2/scripted_page.h"
#include "webview2/webview2.h"
#include "win32/model.h"

namespace webview2::scripted {

// The step at which the next creation fails.
enum class Failure {
  kNone,
  kEnvironment,           // the environment completes with E_FAIL
  kControllerCall,        // CreateCoreWebView2Controller returns E_FAIL
  kControllerCompletion,  // the controller completes with E_FAIL
  kNoView,                // the controller has no view
};

struct EnvironmentRecord {
  std::wstring browser_folder;
  std::wstring user_data_folder;
  std::wstring language;
  int controllers_requested = 0;
};

class Runtime {
 public:
  // Forgets every record, rule and pending delivery; call between tests.
  virtual void Reset() = 0;

  virtual void SetOffers(const Offers& offers) = 0;
  virtual void FailNextCreation(Failure step) = 0;
  // Navigations to `address` (exactly) end this way; others end as the default outcome does.
  virtual void SetOutcome(const std::wstring& address, const Outcome& outcome) = 0;
  virtual void SetDefaultOutcome(const Outcome& outcome) = 0;
  // How every script run completes.
  virtual void SetScriptResult(HRESULT result, const std::wstring& json) = 0;

  // The page of the newest controller does something; delivered through the message loop.
  virtual void FollowLink(const std::wstring& address) = 0;
  virtual void OpenWindow(const std::wstring& address) = 0;
  virtual void ChangeTitle(const std::wstring& title) = 0;
  virtual void ChangeHistory() = 0;
  virtual void SetFullScreenElement(bool contains) = 0;
  // `repeat`: a repeat of a key held down, not a fresh press.
  virtual void PressKey(UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind, bool repeat = false) = 0;
  virtual void FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND kind) = 0;
  // The user zooms the page to `factor`.
  virtual void ZoomByUser(double factor) = 0;
  // The view draws itself once.
  virtual void Draw() = 0;

  // One per environment requested, oldest first.
  virtual std::vector<EnvironmentRecord> Environments() const = 0;
  // One per controller made, oldest first.
  virtual std::vector<ViewRecord> Views() const = 0;

 protected:
  ~Runtime() = default;
};

// The module exports this function, of type ControlFunction, to reach its Runtime.
inline constexpr char kControlSymbol[] = "QuenloreScriptedRuntime";
using ControlFunction = Runtime* (*)();

}  // namespace webview2::scripted

// A runtime for tests, loaded like the real one: the test says what each navigation does and raises the
// page's events; the runtime records what the host did. Every completion and event reaches the host
// through the message loop, never inside the call that caused it and never after its controller was
// closed. Navigations last a stated virtual time (win32model). Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webview2/webview2.h"
#include "win32/model.h"

namespace webview2::scripted {

// What one navigation does, from its start to its completion.
struct Outcome {
  bool success = true;
  COREWEBVIEW2_WEB_ERROR_STATUS error_status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int http_status = 200;       // 0: no HTTP answer
  std::wstring final_address;  // empty: the address navigated to
  std::wstring title;
  win32model::Micros duration = 0;
};

// The step at which the next creation fails.
enum class Failure {
  kNone,
  kEnvironment,           // the environment completes with E_FAIL
  kControllerCall,        // CreateCoreWebView2Controller returns E_FAIL
  kControllerCompletion,  // the controller completes with E_FAIL
  kNoView,                // the controller has no view
};

// Numbered extensions the runtime answers QueryInterface for.
struct Offers {
  bool controller2 = true;
  bool settings2 = true;
  bool settings4 = true;
  bool completed_args2 = true;
  bool frames = false;  // IQuenloreViewFrames, which the SDK's runtime does not have
};

inline constexpr wchar_t kDefaultUserAgent[] = L"Mozilla/5.0 (X11; Linux x86_64) Scripted/1.0";

struct EnvironmentRecord {
  std::wstring browser_folder;
  std::wstring user_data_folder;
  std::wstring language;
  int controllers_requested = 0;
};

// A navigation start the host saw, and whether it cancelled it.
struct StartRecord {
  std::wstring address;
  bool cancelled = false;
};

struct KeyRecord {
  UINT key = 0;
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  bool handled = false;
};

// What the host did to one controller and its view.
struct ViewRecord {
  HWND parent = nullptr;
  bool has_view = true;
  bool visible = true;
  RECT bounds{};
  double zoom_factor = 1.0;
  std::optional<COREWEBVIEW2_COLOR> background;
  int focus_moves = 0;  // programmatic ones
  int parent_moves = 0;
  bool closed = false;
  // Settings as the host left them; unset ones keep the runtime's default.
  std::optional<BOOL> status_bar, zoom_control, context_menus, script_dialogs, dev_tools;
  std::optional<BOOL> password_autosave, general_autofill;
  std::wstring user_agent = kDefaultUserAgent;
  std::vector<std::string> subscriptions;  // event names, in the order the host subscribed
  std::vector<std::wstring> navigations;   // Navigate calls
  int reloads = 0;
  std::vector<std::wstring> scripts;
  std::vector<StartRecord> starts;
  std::vector<StartRecord> new_windows;  // `cancelled` here: marked handled
  std::vector<KeyRecord> keys;
  std::wstring source;
  std::wstring title;
  bool full_screen_element = false;
  ULONGLONG frames_drawn = 0;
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

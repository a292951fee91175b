// What a scripted page does and what the host did to its view: shared by the runtimes whose pages do
// what a script says, the tests' own (in the window model's virtual time) and the Windows stand-in for
// WebView2 (in real time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "webview2/webview2.h"

namespace webview2::scripted {

// Microseconds: of the window model's clock for the tests' runtime, of real time for the stand-in.
using Micros = std::int64_t;

// What one navigation does, from its start to its completion.
struct Outcome {
  bool success = true;
  COREWEBVIEW2_WEB_ERROR_STATUS error_status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int http_status = 200;       // 0: no HTTP answer
  std::wstring final_address;  // empty: the address navigated to
  std::wstring title;
  Micros duration = 0;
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
  // The profile's, as the host set it.
  std::wstring download_folder;
};

}  // namespace webview2::scripted

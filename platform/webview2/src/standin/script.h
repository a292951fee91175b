// The pages of the WebView2 stand-in, as a person or a test writes them: for each address, what its
// navigation does, the colour at its top and what the page itself does once loaded. The format is in
// docs/windows.md; one line says one thing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "webview2/scripted_page.h"

namespace webview2::standin {

// What a loaded page does by itself, `at` after its navigation completed.
struct PageAction {
  enum class Kind {
    kLink,        // navigates the view to `text`, as a link the user follows
    kOpen,        // asks for a new window on `text` (window.open)
    kTitle,       // its title becomes `text`
    kHistory,     // changes its history in place (pushState)
    kFullScreen,  // an element enters full screen
    kLeaveFullScreen,
    kRenderExit,   // its render process exits
    kRenderHang,   // its render process stops answering
    kBrowserExit,  // the browser process exits
    kZoom,         // the user zooms to `zoom`
  };
  scripted::Micros at = 0;
  Kind kind = Kind::kLink;
  std::wstring text;
  double zoom = 1.0;
};

struct PageScript {
  scripted::Outcome outcome;
  // How many navigations fail as `outcome` says before the page loads; none, all of them.
  std::optional<int> fail_times;
  std::uint32_t colour = 0xFFFFFF;  // 0xRRGGBB
  std::vector<PageAction> actions;

  // What navigation number `attempt` to the page does, counted from 0.
  scripted::Outcome OutcomeAt(int attempt) const;
};

struct Script {
  std::map<std::wstring, PageScript> pages;  // by the exact address navigated to
  PageScript other;                          // every other address

  const PageScript& For(const std::wstring& address) const {
    const auto found = pages.find(address);
    return found != pages.end() ? found->second : other;
  }
};

// The script, or what is wrong with it: the first bad line, its number and why.
std::variant<Script, std::string> ParseScript(std::string_view text);

}  // namespace webview2::standin

/*
 * Maps a named call from the UI layer to an action on the web view or the main window, and sends
 * page states the other way. An argument of the wrong kind falls back to a default or skips the
 * action, and the call still succeeds; an unknown name changes nothing.
 */
#include "window_channel.h"

#include <string>

#include "navigation_policy.h"
#include "web_view_host.h"
#include "win32/utf8.h"

namespace method = protocol::method;
namespace key = protocol::key;

namespace {

// The text under `key`, or empty when it is missing or of another kind.
std::wstring TextEntry(const engine::ValueMap& map, const char* key) {
  const engine::Value* value = map.Find(key);
  const std::string* text = value != nullptr ? value->AsString() : nullptr;
  return text != nullptr ? win32::Utf8ToWide(*text) : std::wstring();
}

}  // namespace

void HandleWindowCall(WebViewHost& web_view, const MainWindowActions& window, const engine::MethodCall& call,
                      std::unique_ptr<engine::MethodResult> result) {
  const engine::Value& argument = call.arguments;
  if (call.method == method::kDemarrer) {
    if (const engine::ValueMap* map = argument.AsMap()) {
      web_view.Start(TextEntry(*map, key::kAdresse), TextEntry(*map, key::kAgent));
    }
  } else if (call.method == method::kAfficherSite) {
    // A missing or non-boolean argument counts as false and hides the site. The redraw comes after
    // SetSiteShown, once the web view has been told.
    const bool show = argument.AsBool().value_or(false);
    web_view.SetSiteShown(show);
    if (!show && window.redraw) window.redraw();
  } else if (call.method == method::kRecharger) {
    web_view.Reload();
  } else if (call.method == method::kCouleurTitre) {
    // Opaque colours arrive as 64-bit integers; their low 32 bits are the colour.
    const auto argb = static_cast<std::uint32_t>(argument.AsInteger().value_or(0));
    // 0xFF336699 becomes 0x00996633: red 0x33 moves to the low byte, blue 0x99 to the third. A
    // non-integer argument gives 0, black.
    if (window.set_caption_colour) window.set_caption_colour(ColourFromArgb(argb));
  } else if (call.method == method::kOuvrirDehors) {
    if (const std::string* address = argument.AsString()) OpenOutside(win32::Utf8ToWide(*address));
  } else {
    // Returns at once, so that the result is not answered a second time by Success below.
    result->NotImplemented();
    return;
  }
  result->Success(engine::Value());
}

void SendEvent(engine::MethodChannel* channel, protocol::PageEvent event, const std::function<void()>& redraw) {
  if (channel == nullptr) return;
  channel->InvokeMethod(method::kEtat,
                        engine::Value(engine::ValueMap{
                            {engine::Value(key::kEvenement), engine::Value(std::string(protocol::WireName(event)))}}));
  if (event != protocol::PageEvent::kPret && redraw) redraw();
}

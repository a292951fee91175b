#include "window_channel.h"

#include <climits>
#include <string>

#include "navigation_policy.h"
#include "web_view_host.h"

namespace {

std::wstring FromUtf8(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

// The text under `key`, or empty when it is missing or of another kind.
std::wstring TextEntry(const engine::ValueMap& map, const char* key) {
  const engine::Value* value = map.Find(key);
  const std::string* text = value != nullptr ? value->AsString() : nullptr;
  return text != nullptr ? FromUtf8(*text) : std::wstring();
}

}  // namespace

void HandleWindowCall(WebViewHost& web_view, const engine::MethodCall& call,
                      std::unique_ptr<engine::MethodResult> result, const std::function<void()>& redraw) {
  const engine::Value& argument = call.arguments;
  if (call.method == "demarrer") {
    if (const engine::ValueMap* map = argument.AsMap()) {
      web_view.Start(TextEntry(*map, "adresse"), TextEntry(*map, "agent"));
    }
  } else if (call.method == "afficherSite") {
    const bool show = argument.AsBool().value_or(false);
    web_view.SetSiteShown(show);
    if (!show && redraw) redraw();
  } else if (call.method == "recharger") {
    web_view.Reload();
  } else if (call.method == "couleurTitre") {
    // Opaque colours arrive as 64-bit integers; their low 32 bits are the colour.
    const auto argb = static_cast<std::uint32_t>(argument.AsInteger().value_or(0));
    web_view.SetCaptionColour(ColourFromArgb(argb));
  } else if (call.method == "ouvrirDehors") {
    if (const std::string* address = argument.AsString()) OpenOutside(FromUtf8(*address));
  } else {
    result->NotImplemented();
    return;
  }
  result->Success(engine::Value());
}

void SendEvent(engine::MethodChannel* channel, std::wstring_view event, const std::function<void()>& redraw) {
  if (channel == nullptr) return;
  channel->InvokeMethod("etat",
                        engine::Value(engine::ValueMap{{engine::Value("evenement"), engine::Value(ToUtf8(event))}}));
  if (event != L"pret" && redraw) redraw();
}

// The host's end of the window channel: the UI layer's calls to the web view, and the page's state
// sent back as "etat" events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/method_channel.h"
#include "win32/win32.h"

class WebViewHost;

inline constexpr char kWindowChannelName[] = "quenlore/fenetre";

// Carries out one call and answers it: success with null for "demarrer", "afficherSite", "recharger",
// "couleurTitre" and "ouvrirDehors" whatever their argument, not-implemented for any other name; never an
// error. `redraw` asks the UI engine to redraw its view at once (empty: no engine view).
void HandleWindowCall(WebViewHost& web_view, const engine::MethodCall& call,
                      std::unique_ptr<engine::MethodResult> result, const std::function<void()>& redraw);

// Sends "etat" with {"evenement": event}, without waiting for the answer; every event but "pret" is then
// followed by `redraw`. Without a channel the event is dropped.
void SendEvent(engine::MethodChannel* channel, std::wstring_view event, const std::function<void()>& redraw);

// The Windows colour value (0x00BBGGRR) of an ARGB colour; alpha is dropped.
constexpr COLORREF ColourFromArgb(std::uint32_t argb) {
  return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

// The host's end of the window channel (protocol/window_channel.h): the UI layer's calls to the web view
// and the main window, and the page's state sent back as "etat" events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/method_channel.h"
#include "protocol/window_channel.h"
#include "win32/win32.h"

class WebViewHost;

// What the calls ask of the main window rather than of the web view.
struct MainWindowActions {
  // Paints the window's caption.
  std::function<void(COLORREF)> set_caption_colour;
  // Asks the UI engine to redraw its view at once; empty when there is no engine view.
  std::function<void()> redraw;
};

// Carries out one call and answers it: success with null for "demarrer", "afficherSite", "recharger",
// "couleurTitre" and "ouvrirDehors" whatever their argument, not-implemented for any other name; never an
// error.
void HandleWindowCall(WebViewHost& web_view, const MainWindowActions& window, const engine::MethodCall& call,
                      std::unique_ptr<engine::MethodResult> result);

// Sends "etat" with {"evenement": event}, without waiting for the answer; every event but "pret" is then
// followed by `redraw`. Without a channel the event is dropped.
void SendEvent(engine::MethodChannel* channel, protocol::PageEvent event, const std::function<void()>& redraw);

// The Windows colour value (0x00BBGGRR) of an ARGB colour; alpha is dropped.
constexpr COLORREF ColourFromArgb(std::uint32_t argb) {
  return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

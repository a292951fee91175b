// The keys a browser view answers by itself when the page leaves them.
#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

namespace webkit_runtime {

enum class DefaultKeyAction { kNone, kReload, kBack, kForward, kPrint, kZoomIn, kZoomOut, kZoomReset };

// F5 and Ctrl+R reload, Alt+Left and Alt+Right go back and forward, Ctrl+P prints, Ctrl with plus,
// minus or 0 zooms when zooming is enabled.
DefaultKeyAction DefaultKeyActionOf(guint keyval, GdkModifierType state, bool zoom_enabled);
void RunDefaultKeyAction(WebKitWebView* view, DefaultKeyAction action);

}  // namespace webkit_runtime

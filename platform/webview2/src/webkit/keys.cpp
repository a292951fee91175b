/*
 * Maps a key press to a browser action, then carries such an action out on a view.
 * DefaultKeyActionOf decides from the key, the modifiers and the zoom setting alone, handing Ctrl
 * combinations to ControlActionOf and from there to ZoomActionOf. RunDefaultKeyAction does the
 * work and needs no key, so other input can use it too; zooming moves along a fixed ascending list
 * of levels.
 */
#include "keys.h"

#include <array>

#include "platform/owners.h"

namespace webkit_runtime {
namespace {

// Caps Lock, Num Lock and the mouse buttons say nothing about which shortcut was meant.
constexpr guint kShortcutModifiers =
    GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;

// A browser's zoom steps.
constexpr std::array kZoomLevels{0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                 1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
constexpr double kZoomTolerance = 0.005;

DefaultKeyAction ZoomActionOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_plus:
    // Plus shares its key with equal on many layouts, so Ctrl with that key zooms in without
    // Shift.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return DefaultKeyAction::kZoomIn;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return DefaultKeyAction::kZoomOut;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return DefaultKeyAction::kZoomReset;
    default:
      return DefaultKeyAction::kNone;
  }
}

DefaultKeyAction ControlActionOf(guint keyval, guint modifiers, bool zoom_enabled) {
  // Shift or Caps Lock delivers R and P as capitals, so letters are compared in lower case.
  const guint key = gdk_keyval_to_lower(keyval);
  if (key == GDK_KEY_r) return DefaultKeyAction::kReload;  // with Shift too: the cache is WebKit's
  if (key == GDK_KEY_p && modifiers == GDK_CONTROL_MASK) return DefaultKeyAction::kPrint;
  // Shift is often needed to type "+" or "0" at all, so it does not change the zoom keys.
  return zoom_enabled ? ZoomActionOf(keyval) : DefaultKeyAction::kNone;
}

// Picks the nearest listed level past the current one: 1.0 goes in to 1.1 and out to 0.9, and an
// unlisted 1.3 goes to 1.5 or 1.25. Past the ends the answer is 5.0 or 0.25.
double NextZoomLevel(double level, bool in) {
  if (in) {
    for (const double step : kZoomLevels) {
      if (step > level + kZoomTolerance) return step;
    }
    return kZoomLevels.back();
  }
  for (auto step = kZoomLevels.rbegin(); step != kZoomLevels.rend(); ++step) {
    if (*step < level - kZoomTolerance) return *step;
  }
  return kZoomLevels.front();
}

void Print(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view outside any window has some other widget as its topmost ancestor; the dialog then runs
  // without a parent.
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const platform::Ref<WebKitPrintOperation> operation(webkit_print_operation_new(view));
  webkit_print_operation_run_dialog(operation.get(), parent);
}

}  // namespace

DefaultKeyAction DefaultKeyActionOf(guint keyval, GdkModifierType state, bool zoom_enabled) {
  const guint modifiers = state & kShortcutModifiers;
  const guint without_shift = modifiers & ~GDK_SHIFT_MASK;
  // F5 reloads alone or with Ctrl, Shift or both, but not with Alt or another modifier.
  if (keyval == GDK_KEY_F5 && (without_shift & ~GDK_CONTROL_MASK) == 0) return DefaultKeyAction::kReload;
  if (modifiers == GDK_MOD1_MASK) {
    if (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left) return DefaultKeyAction::kBack;
    if (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right) return DefaultKeyAction::kForward;
  }
  if (without_shift == GDK_CONTROL_MASK) return ControlActionOf(keyval, modifiers, zoom_enabled);
  return DefaultKeyAction::kNone;
}

void RunDefaultKeyAction(WebKitWebView* view, DefaultKeyAction action) {
  switch (action) {
    case DefaultKeyAction::kNone:
      return;
    case DefaultKeyAction::kReload:
      webkit_web_view_reload(view);
      return;
    case DefaultKeyAction::kBack:
      if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
      return;
    case DefaultKeyAction::kForward:
      if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
      return;
    case DefaultKeyAction::kPrint:
      Print(view);
      return;
    case DefaultKeyAction::kZoomIn:
    case DefaultKeyAction::kZoomOut:
      webkit_web_view_set_zoom_level(
          view, NextZoomLevel(webkit_web_view_get_zoom_level(view), action == DefaultKeyAction::kZoomIn));
      return;
    case DefaultKeyAction::kZoomReset:
      webkit_web_view_set_zoom_level(view, 1.0);
      return;
  }
}

}  // namespace webkit_runtime

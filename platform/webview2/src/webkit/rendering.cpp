#include "rendering.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <optional>

#include "software_gl.h"

namespace webkit_runtime {
namespace {

std::optional<bool> g_hardware;

}  // namespace

void ChooseRendering() {
  if (g_hardware) return;
  g_hardware = software_gl::HasHardwareRendering();
  std::fprintf(stderr, "webview-runtime: %s\n",
               *g_hardware ? "pages drawn with the GPU (accelerated compositing)"
                           : "no GPU: pages drawn by the CPU, without accelerated compositing");
  // Overlay scrollbars fade in and out by redrawing the page over and over, even while nothing happens;
  // classic ones are drawn once, as on the desktop the program comes from. WebKit follows this setting
  // in its web processes.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
  }
}

void ApplyRendering(WebKitSettings* settings) {
  if (g_hardware.value_or(true)) return;
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace webkit_runtime

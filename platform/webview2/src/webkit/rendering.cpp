#include "rendering.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace webkit_runtime {
namespace {

std::optional<bool> g_hardware;

bool SoftwareRequested() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

bool HasHardwareRendering(std::string_view render_node_folder) {
  if (SoftwareRequested()) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(render_node_folder, error)) {
    if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
    const int node = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (node < 0) continue;
    close(node);
    return true;
  }
  return false;
}

void ChooseRendering() {
  if (g_hardware) return;
  g_hardware = HasHardwareRendering();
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

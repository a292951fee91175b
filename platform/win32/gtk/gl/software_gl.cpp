#include "software_gl.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace software_gl {
namespace {

constexpr char kEglVendorFiles[] = "__EGL_VENDOR_LIBRARY_FILENAMES";

bool SoftwareRequested() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// libglvnd's EGL reads its list of drivers once, at the first EGL call of the process; with an empty
// list the web engine finds no GL display here and draws without one, as it does when no GPU is there.
// The variable is put back at once, so that the processes started from here (the web engine's, which
// need EGL) find their drivers. The library stays loaded for the life of the process: unloaded, it would
// forget the empty list.
void LoadEglWithoutDrivers() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (egl == nullptr) return;
  using QueryString = const char* (*)(void* display, int name);
  const auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
  if (query == nullptr) return;
  std::optional<std::string> previous;
  if (const char* value = g_getenv(kEglVendorFiles)) previous = value;
  g_setenv(kEglVendorFiles, "", TRUE);
  constexpr int kEglExtensions = 0x3055;
  query(nullptr, kEglExtensions);
  if (previous) {
    g_setenv(kEglVendorFiles, previous->c_str(), TRUE);
  } else {
    g_unsetenv(kEglVendorFiles);
  }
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

KeptOut::KeptOut() {
  if (HasHardwareRendering()) return;
  active_ = true;
  LoadEglWithoutDrivers();
  // GDK 3 probes GLX when it opens the display. A choice the user made stays.
  if (g_getenv("GDK_GL") == nullptr) {
    g_setenv("GDK_GL", "disable", TRUE);
    gdk_gl_set_ = true;
  }
}

KeptOut::~KeptOut() {
  // GDK has read it; programs started from here (a browser for a link) choose for themselves.
  if (gdk_gl_set_) g_unsetenv("GDK_GL");
}

}  // namespace software_gl

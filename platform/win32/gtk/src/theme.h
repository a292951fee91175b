// The theme the desktop prefers, answered as the registry's "AppsUseLightTheme" when the registry file
// holds none; the windows hear of a change as WM_DWMCOLORIZATIONCOLORCHANGED, as on Windows.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <cstdint>
#include <optional>

#include "platform/owners.h"
#include "win32/types.h"

namespace win32gtk {

class ThemeWatch {
 public:
  // Call after GTK is initialised. Sets the desktop's answer at once.
  ThemeWatch();
  // The desktop stops answering.
  ~ThemeWatch();
  ThemeWatch(const ThemeWatch&) = delete;
  ThemeWatch& operator=(const ThemeWatch&) = delete;

 private:
  static void OnSetting(GObject*, GParamSpec*, gpointer self);
  static void OnPortalSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* signal, GVariant* parameters, gpointer self);

  void ConnectPortal();
  void Update();

  platform::Ref<GDBusConnection> bus_;
  guint subscription_ = 0;
  std::optional<std::uint32_t> portal_scheme_;
  std::optional<DWORD> value_;
};

}  // namespace win32gtk

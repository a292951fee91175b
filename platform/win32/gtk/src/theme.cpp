/*
 * Publishes the desktop's light or dark preference as a registry DWORD the Win32 model answers,
 * and posts a message to the top-level windows when it changes. Two sources feed it: GTK's own
 * settings and the settings portal on the session bus. The handlers of both end in Update, which
 * reads the GTK settings afresh, combines them with the scheme last kept in portal_scheme_, and
 * publishes only when the result differs from value_. The constructor asks the portal before its
 * first Update, so the first value already includes the portal's answer.
 */
#include "theme.h"

#include <gtk/gtk.h>

#include <cstring>
#include <vector>

#include "win32/gtk_mapping.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace win32gtk {
namespace {

constexpr wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";
constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
// The portal answers within milliseconds when it runs; the window must not wait on one that hangs.
constexpr int kPortalTimeoutMs = 250;
constexpr const char* kThemeSettings[] = {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"};

// The colour scheme at `index` of a portal tuple, through any variants around it: ReadOne answers
// "(v)", the older Read a "(v)" holding another v, SettingChanged "(ssv)".
std::optional<std::uint32_t> SchemeAt(GVariant* tuple, gsize index) {
  // Each step holds one reference: the inner value is taken before the outer one is released. A
  // Read answer "(v)" with a v around uint32 1 goes round twice and yields 1.
  GVariant* value = g_variant_get_child_value(tuple, index);
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<std::uint32_t> scheme;
  // A value of another type leaves the scheme empty, since g_variant_get_uint32 accepts no other
  // type.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(value);
  g_variant_unref(value);
  return scheme;
}

// Never starts the portal: only one that already runs has a say. Older portals know only Read.
std::optional<std::uint32_t> ReadScheme(GDBusConnection* bus) {
  for (const char* method : {"ReadOne", "Read"}) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, kSettings, method,
                                                   g_variant_new("(ss)", kAppearance, kColorScheme), nullptr,
                                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, &error);
    if (answer) {
      const std::optional<std::uint32_t> scheme = SchemeAt(answer, 0);
      g_variant_unref(answer);
      return scheme;
    }
    // Only an unknown method is worth a second try. On a timeout or a missing portal the loop
    // ends, so a portal that hangs on ReadOne costs one wait of 250 ms, not two.
    const bool unknown_method = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (!unknown_method) break;
  }
  return std::nullopt;
}

}  // namespace

ThemeWatch::ThemeWatch() {
  GtkSettings* settings = gtk_settings_get_default();
  for (const char* signal : kThemeSettings) g_signal_connect(settings, signal, G_CALLBACK(OnSetting), this);
  ConnectPortal();
  Update();
}

ThemeWatch::~ThemeWatch() {
  // The settings object outlives this one, so handlers left connected would call Update on a
  // destroyed object. They are found by the `this` given as their data.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  win32model::SetDesktopValue(kThemeKey, kThemeValue, REG_DWORD, {});
}

void ThemeWatch::ConnectPortal() {
  // Without an address GLib would launch a bus of its own.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  bus_ = platform::Ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus_) return;
  // Subscribing before reading leaves no gap in which a change could be missed. The match on the
  // first argument lets through kAppearance signals alone, so the handler checks just the key.
  subscription_ =
      g_dbus_connection_signal_subscribe(bus_.get(), kPortalName, kSettings, "SettingChanged", kPortalPath, kAppearance,
                                         G_DBUS_SIGNAL_FLAGS_NONE, OnPortalSignal, this, nullptr);
  portal_scheme_ = ReadScheme(bus_.get());
}

void ThemeWatch::OnSetting(GObject*, GParamSpec*, gpointer self) { static_cast<ThemeWatch*>(self)->Update(); }

void ThemeWatch::OnPortalSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
  auto* self = static_cast<ThemeWatch*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* key = nullptr;
  // "&s" borrows the string from `parameters`, so it is not freed here; the type check above makes
  // the read valid.
  g_variant_get_child(parameters, 1, "&s", &key);
  if (std::strcmp(key, kColorScheme) != 0) return;
  self->portal_scheme_ = SchemeAt(parameters, 2);
  self->Update();
}

void ThemeWatch::Update() {
  gboolean prefers_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefers_dark, "gtk-theme-name", &theme,
               nullptr);
  const DWORD value = LightThemeValue(portal_scheme_, prefers_dark, theme ? theme : "");
  g_free(theme);
  if (value_ == value) return;
  // The first value, set from the constructor, is no change and posts nothing.
  const bool changed = value_.has_value();
  value_ = value;
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  win32model::SetDesktopValue(kThemeKey, kThemeValue, REG_DWORD, std::move(bytes));
  if (!changed) return;
  // The program re-reads the theme when Windows tells it the colours changed.
  for (HWND hwnd : win32model::TopLevelWindows()) PostMessageW(hwnd, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
}

}  // namespace win32gtk

// The toolkit-independent decisions of the GTK presenter: keys, header bar colours, full screen, scale
// and theme. Public so that tests check them without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/model.h"

namespace win32gtk {

// The virtual-key code of a GDK key value, or 0 for a key the program has no code for.
int VirtualKeyOf(unsigned keyval);

// The colours a window's attributes give its header bar, as CSS for a provider of that window only.
// Default and "none" colour values leave the theme's colour.
struct HeaderLook {
  bool dark = false;
  std::optional<DWORD> caption;  // COLORREF: 0x00BBGGRR
  std::optional<DWORD> border;
  std::optional<DWORD> text;
};
HeaderLook LookOf(HWND hwnd);
// `scope` selects the one window, such as "window#name".
std::string HeaderCss(const HeaderLook& look, const std::string& scope);

// A window without a caption that covers a whole monitor is shown full screen.
bool WantsFullScreen(DWORD style, const RECT& rect, const std::vector<win32model::Monitor>& monitors);

// `rect` in physical pixels at scale `from`, moved to scale `to` keeping its logical position and size:
// the rectangle WM_DPICHANGED suggests.
RECT Rescaled(const RECT& rect, int from, int to);

// The registry's "AppsUseLightTheme" as the desktop prefers it: 0 dark, 1 light. The settings portal's
// colour scheme (1 dark, 2 light, 0 no preference) decides when it has a preference, else GTK's settings.
DWORD LightThemeValue(std::optional<std::uint32_t> portal_scheme, bool gtk_prefers_dark, std::string_view gtk_theme);

}  // namespace win32gtk

// The toolkit-independent decisions of the presenter: keys, header bar colours, full screen.
#pragma once

#include <optional>
#include <string>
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

std::string Utf8(const std::wstring& text);

}  // namespace win32gtk

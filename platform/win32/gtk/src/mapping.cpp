/*
 * Decides how desktop values map onto the Win32 model and back: key codes, header bar colours,
 * full screen, scaling and the light or dark theme. For the header bar, a window's DWM attributes
 * are first gathered into a look, with unset and special values left empty, and the look is then
 * written out as CSS with a fallback for each empty colour. The rest are independent calculations
 * on their arguments, so they can be called in any order.
 */
#include "win32/gtk_mapping.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include <cstdio>

namespace win32gtk {
namespace {

constexpr int kVkPrior = 0x21;
constexpr int kVkNext = 0x22;
constexpr int kVkEnd = 0x23;
constexpr int kVkHome = 0x24;
constexpr int kVkInsert = 0x2D;
constexpr int kVkDelete = 0x2E;
constexpr int kVkF1 = 0x70;
constexpr DWORD kColourDefault = 0xFFFFFFFF;
constexpr DWORD kColourNone = 0xFFFFFFFE;

struct KeyPair {
  unsigned keyval;
  int vk;
};
// Left and right modifiers share one code, as do the main and keypad Enter. Shift+Tab arrives from
// GDK as ISO_Left_Tab and must still count as Tab.
constexpr KeyPair kKeys[] = {
    {GDK_KEY_BackSpace, VK_BACK}, {GDK_KEY_Tab, VK_TAB},           {GDK_KEY_ISO_Left_Tab, VK_TAB},
    {GDK_KEY_Return, VK_RETURN},  {GDK_KEY_KP_Enter, VK_RETURN},   {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},    {GDK_KEY_Left, VK_LEFT},         {GDK_KEY_Up, VK_UP},
    {GDK_KEY_Right, VK_RIGHT},    {GDK_KEY_Down, VK_DOWN},         {GDK_KEY_Page_Up, kVkPrior},
    {GDK_KEY_Page_Down, kVkNext}, {GDK_KEY_End, kVkEnd},           {GDK_KEY_Home, kVkHome},
    {GDK_KEY_Insert, kVkInsert},  {GDK_KEY_Delete, kVkDelete},     {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},  {GDK_KEY_Control_L, VK_CONTROL}, {GDK_KEY_Control_R, VK_CONTROL},
    {GDK_KEY_Alt_L, VK_MENU},     {GDK_KEY_Alt_R, VK_MENU},        {GDK_KEY_Back, VK_BROWSER_BACK},
};

std::optional<DWORD> Colour(HWND hwnd, DWORD attribute) {
  const std::optional<DWORD> value = win32model::DwmAttribute(hwnd, attribute);
  // Both special values would otherwise be formatted as real colours, since CssColour ignores the
  // top byte.
  if (!value || *value == kColourDefault || *value == kColourNone) return std::nullopt;
  return value;
}

std::string CssColour(DWORD colourref) {
  // Exactly a hash, six digits and the terminator. Red is the lowest byte, so 0x00332211 gives
  // #112233.
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", static_cast<unsigned>(colourref & 0xFF),
                static_cast<unsigned>((colourref >> 8) & 0xFF), static_cast<unsigned>((colourref >> 16) & 0xFF));
  return text;
}

bool Covers(const RECT& rect, const RECT& bounds) {
  // Equal edges count as covered, so a window exactly the size of the monitor passes.
  return rect.left <= bounds.left && rect.top <= bounds.top && rect.right >= bounds.right &&
         rect.bottom >= bounds.bottom;
}

}  // namespace

int VirtualKeyOf(unsigned keyval) {
  // Both letter cases give the capital's code, since a virtual key names the key and not the
  // character: a and A are both 0x41.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<int>(keyval - GDK_KEY_a) + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>(keyval - GDK_KEY_A) + 'A';
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>(keyval - GDK_KEY_0) + '0';
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return static_cast<int>(keyval - GDK_KEY_F1) + kVkF1;
  for (const KeyPair& pair : kKeys) {
    if (pair.keyval == keyval) return pair.vk;
  }
  return 0;
}

HeaderLook LookOf(HWND hwnd) {
  HeaderLook look;
  // An attribute that was never set reads as 0, which means light.
  look.dark = win32model::DwmAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE).value_or(0) != 0;
  look.caption = Colour(hwnd, DWMWA_CAPTION_COLOR);
  look.border = Colour(hwnd, DWMWA_BORDER_COLOR);
  look.text = Colour(hwnd, DWMWA_TEXT_COLOR);
  return look;
}

std::string HeaderCss(const HeaderLook& look, const std::string& scope) {
  const std::string background = look.caption ? CssColour(*look.caption) : look.dark ? "#2b2b2b" : "#ebebeb";
  const std::string text = look.text ? CssColour(*look.text) : look.dark ? "#ffffff" : "#1f1f1f";
  // Without a border colour the edge takes the background's and blends into the header bar.
  const std::string border = look.border ? CssColour(*look.border) : background;
  std::string css = scope + " headerbar { background-image: none; background-color: " + background +
                    "; box-shadow: none; border-color: " + border + "; color: " + text + "; }\n" + scope +
                    " headerbar .title { color: " + text + "; }\n";
  // The outer edge is the window's own only where GTK draws the decorations: its edge line, and without a
  // compositor the solid frame painted inside the window's padding. Where the window manager draws the
  // frame (server-side decorations) no application can colour it, and the header bar alone follows.
  if (look.border) {
    css += scope + " decoration { border: 1px solid " + border + "; }\n";
    // No space before the class: it must sit on the scoped window itself, not on a descendant.
    css += scope + ".solid-csd decoration { box-shadow: inset 0 0 0 4px " + border + "; }\n";
  }
  return css;
}

bool WantsFullScreen(DWORD style, const RECT& rect, const std::vector<win32model::Monitor>& monitors) {
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps a
  // window that has only a border eligible.
  if ((style & WS_CAPTION) == WS_CAPTION) return false;
  for (const win32model::Monitor& monitor : monitors) {
    // One monitor must be covered entirely; partly covering two is not enough.
    if (Covers(rect, monitor.bounds)) return true;
  }
  return false;
}

RECT Rescaled(const RECT& rect, int from, int to) {
  // Guards the division; an unknown scale leaves the rectangle as it is.
  if (from <= 0 || to <= 0) return rect;
  // The product is taken in 64 bits so that it cannot overflow a LONG. Fractions are cut towards
  // zero: 101 from 96 to 144 gives 151. Edges are scaled rather than sizes, so rectangles that
  // touch still touch afterwards.
  const auto scale = [&](LONG value) { return static_cast<LONG>(static_cast<long long>(value) * to / from); };
  return RECT{scale(rect.left), scale(rect.top), scale(rect.right), scale(rect.bottom)};
}

// Returns 1 for light and 0 for dark. An explicit portal preference wins over GTK; a missing one
// or any other value falls through to GTK's dark switch and the theme name.
DWORD LightThemeValue(std::optional<std::uint32_t> portal_scheme, bool gtk_prefers_dark, std::string_view gtk_theme) {
  constexpr std::uint32_t kPortalDark = 1;
  constexpr std::uint32_t kPortalLight = 2;
  if (portal_scheme == kPortalDark) return 0;
  if (portal_scheme == kPortalLight) return 1;
  // The name marks a dark theme by a "-dark" ending or a ":dark" variant; the match is
  // case-sensitive.
  const bool dark_theme = gtk_theme.ends_with("-dark") || gtk_theme.find(":dark") != std::string_view::npos;
  return gtk_prefers_dark || dark_theme ? 0 : 1;
}

}  // namespace win32gtk

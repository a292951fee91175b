/*
 * Turns GDK pointer, wheel and key events into the message numbers and packed parameters that
 * Win32 window procedures expect. The functions keep no state: each result depends on the
 * arguments alone. The button and wheel conversions share one translation of the modifier mask,
 * and an empty result tells the caller that there is nothing to post.
 */
#include "win32/gtk_input.h"

#include <cmath>

#include "win32/gtk_mapping.h"

namespace win32gtk {

WPARAM MouseKeys(unsigned state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

// Each coordinate keeps its low 16 bits, so -5 travels as 0xFFFB and must be read back as a signed
// short.
LPARAM PointParam(POINT point) { return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)); }

POINT PhysicalPoint(double x, double y, int scale) {
  // Floor, not truncation: -0.5 becomes -1 and stays outside the left edge instead of landing on
  // pixel 0.
  return POINT{static_cast<LONG>(std::floor(x * scale)), static_cast<LONG>(std::floor(y * scale))};
}

std::optional<PointerMessage> ButtonMessageOf(bool press, unsigned button, unsigned state) {
  const WPARAM keys = MouseKeys(state);
  switch (button) {
    case 1:
      return PointerMessage{static_cast<UINT>(press ? WM_LBUTTONDOWN : WM_LBUTTONUP), keys};
    case 8:
    case 9:
      return PointerMessage{static_cast<UINT>(press ? WM_XBUTTONDOWN : WM_XBUTTONUP),
                            MAKEWPARAM(static_cast<WORD>(keys), button == 8 ? XBUTTON1 : XBUTTON2)};
    default:
      return std::nullopt;
  }
}

std::optional<PointerMessage> WheelMessageOf(GdkScrollDirection direction, double delta_y, unsigned state) {
  double notches = 0;
  if (direction == GDK_SCROLL_UP) notches = 1;
  if (direction == GDK_SCROLL_DOWN) notches = -1;
  // GDK counts downward scrolling as positive, Win32 upward: a delta_y of 0.5 becomes -60.
  if (direction == GDK_SCROLL_SMOOTH) notches = -delta_y;
  // Horizontal directions also end here, as they leave the count at 0.
  if (notches == 0) return std::nullopt;
  const int delta = static_cast<int>(std::lround(notches * WHEEL_DELTA));
  return PointerMessage{WM_MOUSEWHEEL,
                        MAKEWPARAM(static_cast<WORD>(MouseKeys(state)), static_cast<WORD>(static_cast<short>(delta)))};
}

std::optional<KeyMessage> KeyMessageOf(const KeyEvent& event) {
  const bool alt = (event.state & GDK_MOD1_MASK) != 0;
  const int key = VirtualKeyOf(event.keyval);
  const gunichar character = gdk_keyval_to_unicode(event.keyval);
  const bool printable = character >= 0x20 && character != 0x7F && !(event.state & GDK_CONTROL_MASK) && !alt;
  if (key == 0) {
    // Without a virtual key there is no key-down to translate, so the press is sent as its
    // character and the release is dropped.
    if (!event.press || !printable) return std::nullopt;
    return KeyMessage{WM_CHAR, character, 1, 0};
  }
  // Repeat count 1, hardware code in bits 16 to 23, and bits 30 and 31 set on release: code 0x26
  // gives 0x00260001 down and 0xC0260001 up.
  const LPARAM lparam = 1 | (static_cast<LPARAM>(event.hardware_keycode & 0xFF) << 16) | (event.press ? 0 : 0xC0000000);
  UINT message = event.press ? WM_KEYDOWN : WM_KEYUP;
  if (alt || key == VK_MENU) message = event.press ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  wchar_t typed = 0;
  if (message == WM_KEYDOWN) {
    // These four virtual-key codes equal their control characters (Return is 13 in both), so the
    // key itself serves as the typed character.
    const bool control_character = key == VK_RETURN || key == VK_BACK || key == VK_TAB || key == VK_ESCAPE;
    typed = printable ? static_cast<wchar_t>(character) : control_character ? static_cast<wchar_t>(key) : 0;
  }
  return KeyMessage{message, static_cast<WPARAM>(key), lparam, typed};
}

int ShowStateOf(GdkWindowState state) {
  // Tested first: a window can be iconified and maximized at once, and minimized wins.
  if (state & GDK_WINDOW_STATE_ICONIFIED) return SW_SHOWMINIMIZED;
  if (state & GDK_WINDOW_STATE_MAXIMIZED) return SW_SHOWMAXIMIZED;
  return SW_SHOWNORMAL;
}

}  // namespace win32gtk

// What GDK's input events become for the program: the Win32 messages, with their parameters, that a
// frame posts to the window under the pointer or with the focus. Public so that tests check them
// without a display.
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "win32/types.h"

namespace win32gtk {

// MK_ flags of the buttons and modifiers held, as a mouse message's wparam carries them.
WPARAM MouseKeys(unsigned state);

// A point in a mouse message's lparam.
LPARAM PointParam(POINT point);

// A point in logical pixels at `scale`, in physical pixels: the pixel it falls in.
POINT PhysicalPoint(double x, double y, int scale);

struct PointerMessage {
  UINT message;
  WPARAM wparam;
  bool operator==(const PointerMessage&) const = default;
};

// A press or release of a button the program knows (the left one, back and forward); nothing for others.
std::optional<PointerMessage> ButtonMessageOf(bool press, unsigned button, unsigned state);

// WM_MOUSEWHEEL for a scroll, in notches of WHEEL_DELTA (up is away from the user); nothing for a
// scroll without a vertical part.
std::optional<PointerMessage> WheelMessageOf(GdkScrollDirection direction, double delta_y, unsigned state);

struct KeyEvent {
  bool press = true;
  unsigned keyval = 0;
  unsigned state = 0;             // GDK modifier mask
  unsigned hardware_keycode = 0;  // the scan code's low byte goes into lparam
};

struct KeyMessage {
  UINT message;   // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, or WM_CHAR
  WPARAM wparam;  // the virtual key, or for WM_CHAR the character
  LPARAM lparam;
  wchar_t typed;  // WM_KEYDOWN: the character TranslateMessage makes of it, 0 for none
  bool operator==(const KeyMessage&) const = default;
};

// The message a key event becomes; nothing when the program has no use for it (GTK may). A key without
// a virtual key of its own (accents, punctuation) reaches the program only as the character it types.
std::optional<KeyMessage> KeyMessageOf(const KeyEvent& event);

// The show state of a window in GDK's state.
int ShowStateOf(GdkWindowState state);

}  // namespace win32gtk

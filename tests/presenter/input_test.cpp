// What GDK's input events become for the program, without a display.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "win32/gtk_input.h"

namespace win32gtk {

// Checks the functions that turn GDK's keys, buttons, wheel steps, points and window states into
// Win32 messages and values. Those functions take plain arguments and return values, so each test
// is a table of inputs with the result expected, and an empty optional means that no message may
// be sent. The two printers let googletest show a message in hexadecimal when a row fails; it
// finds them by argument lookup, so they must stay in the namespace of the types they print.
void PrintTo(const KeyMessage& m, std::ostream* os) {
  *os << "{0x" << std::hex << m.message << ", 0x" << m.wparam << ", 0x" << m.lparam << ", 0x"
      << static_cast<unsigned>(m.typed) << "}";
}

void PrintTo(const PointerMessage& m, std::ostream* os) {
  *os << "{0x" << std::hex << m.message << ", 0x" << m.wparam << "}";
}

}  // namespace win32gtk

namespace {

using win32gtk::KeyEvent;
using win32gtk::KeyMessage;
using win32gtk::PointerMessage;

// Bits 30 and 31 of a key message's lparam: the key was down before, and it is now being released.
// Windows sets both on every key-up message.
constexpr LPARAM kReleased = 0xC0000000;

TEST(PresenterInput, KeysBecomeKeyMessagesWithTheCharacterTheyType) {
  struct Case {
    const char* what;
    KeyEvent event;
    std::optional<KeyMessage> expected;
  };
  constexpr unsigned kScan = 0x126;  // only the low byte reaches lparam
  // A repeat count of 1 in the low word and the scan code in bits 16 to 23: 1 | 0x26 << 16 is
  // 0x00260001. The 0x100 in kScan must not spill into bit 24, which Windows uses to mark extended
  // keys. A release adds kReleased, which makes 0xC0260001.
  const LPARAM pressed = 1 | (0x26 << 16);
  // The last field is the character that the key types along with its key-down message, 0 for
  // none. A lower-case and an upper-case keyval give the same key code 'A' and differ only there.
  const Case cases[] = {
      {"letter", {true, GDK_KEY_a, 0, kScan}, KeyMessage{WM_KEYDOWN, 'A', pressed, L'a'}},
      {"shifted letter", {true, GDK_KEY_A, GDK_SHIFT_MASK, kScan}, KeyMessage{WM_KEYDOWN, 'A', pressed, L'A'}},
      {"letter up", {false, GDK_KEY_a, 0, kScan}, KeyMessage{WM_KEYUP, 'A', pressed | kReleased, 0}},
      {"digit", {true, GDK_KEY_7, 0, kScan}, KeyMessage{WM_KEYDOWN, '7', pressed, L'7'}},
      {"space", {true, GDK_KEY_space, 0, kScan}, KeyMessage{WM_KEYDOWN, VK_SPACE, pressed, L' '}},
      {"return types a carriage return",
       {true, GDK_KEY_Return, 0, kScan},
       KeyMessage{WM_KEYDOWN, VK_RETURN, pressed, L'\r'}},
      {"backspace", {true, GDK_KEY_BackSpace, 0, kScan}, KeyMessage{WM_KEYDOWN, VK_BACK, pressed, L'\b'}},
      {"escape", {true, GDK_KEY_Escape, 0, kScan}, KeyMessage{WM_KEYDOWN, VK_ESCAPE, pressed, 0x1B}},
      {"arrow types nothing", {true, GDK_KEY_Left, 0, kScan}, KeyMessage{WM_KEYDOWN, VK_LEFT, pressed, 0}},
      {"function key", {true, GDK_KEY_F5, 0, kScan}, KeyMessage{WM_KEYDOWN, VK_F5, pressed, 0}},
      {"control letter types nothing",
       {true, GDK_KEY_c, GDK_CONTROL_MASK, kScan},
       KeyMessage{WM_KEYDOWN, 'C', pressed, 0}},
      {"alt letter is a system key",
       {true, GDK_KEY_f, GDK_MOD1_MASK, kScan},
       KeyMessage{WM_SYSKEYDOWN, 'F', pressed, 0}},
      {"alt up", {false, GDK_KEY_f, GDK_MOD1_MASK, kScan}, KeyMessage{WM_SYSKEYUP, 'F', pressed | kReleased, 0}},
      {"alt itself", {true, GDK_KEY_Alt_L, 0, kScan}, KeyMessage{WM_SYSKEYDOWN, VK_MENU, pressed, 0}},
      {"shift itself", {true, GDK_KEY_Shift_L, 0, kScan}, KeyMessage{WM_KEYDOWN, VK_SHIFT, pressed, 0}},
      // Without a key code of its own, a key only types.
      {"accented letter", {true, GDK_KEY_eacute, 0, kScan}, KeyMessage{WM_CHAR, 0xE9, 1, 0}},
      {"accented letter up", {false, GDK_KEY_eacute, 0, kScan}, std::nullopt},
      {"accented letter with control", {true, GDK_KEY_eacute, GDK_CONTROL_MASK, kScan}, std::nullopt},
      {"key that types nothing", {true, GDK_KEY_Caps_Lock, 0, kScan}, std::nullopt},
  };
  // Compares whole optionals, so a row with no expected message fails if one is made, and the
  // other way round.
  for (const Case& c : cases) EXPECT_EQ(win32gtk::KeyMessageOf(c.event), c.expected) << c.what;
}

TEST(PresenterInput, ButtonsAndWheelBecomeMouseMessagesWithTheKeysHeld) {
  struct Button {
    bool press;
    unsigned button;
    unsigned state;
    std::optional<PointerMessage> expected;
  };
  // The state names the buttons and keys held as GDK reports them, which on a release still
  // includes the button going up: the second row therefore keeps MK_LBUTTON. Buttons 8 and 9 share
  // one message and are told apart by the high word, XBUTTON1 or XBUTTON2. Buttons 2 and 3 give no
  // message of their own, yet they count as held keys in the fourth row.
  const Button buttons[] = {
      {true, 1, 0, PointerMessage{WM_LBUTTONDOWN, 0}},
      {false, 1, GDK_BUTTON1_MASK | GDK_SHIFT_MASK, PointerMessage{WM_LBUTTONUP, MK_LBUTTON | MK_SHIFT}},
      {true, 8, GDK_CONTROL_MASK, PointerMessage{WM_XBUTTONDOWN, MAKEWPARAM(MK_CONTROL, XBUTTON1)}},
      {false, 9, GDK_BUTTON2_MASK | GDK_BUTTON3_MASK,
       PointerMessage{WM_XBUTTONUP, MAKEWPARAM(MK_MBUTTON | MK_RBUTTON, XBUTTON2)}},
      {true, 2, 0, std::nullopt},
      {true, 3, 0, std::nullopt},
  };
  for (const Button& b : buttons) {
    EXPECT_EQ(win32gtk::ButtonMessageOf(b.press, b.button, b.state), b.expected) << "button " << b.button;
  }

  struct Wheel {
    GdkScrollDirection direction;
    double delta_y;
    unsigned state;
    std::optional<short> delta;  // nothing: no message
  };
  // A step up is 120 and a step down -120. Smooth scrolling multiplies by -120, because GDK counts
  // downwards as positive: 0.5 gives -60 and -2.25 gives 270. A delta of zero or a sideways step
  // gives no message.
  const Wheel wheels[] = {
      {GDK_SCROLL_UP, 0, 0, 120},
      {GDK_SCROLL_DOWN, 0, GDK_CONTROL_MASK, -120},
      {GDK_SCROLL_SMOOTH, 0.5, 0, -60},
      {GDK_SCROLL_SMOOTH, -2.25, 0, 270},
      {GDK_SCROLL_SMOOTH, 0, 0, std::nullopt},
      {GDK_SCROLL_LEFT, 0, 0, std::nullopt},
  };
  for (const Wheel& w : wheels) {
    const std::optional<PointerMessage> got = win32gtk::WheelMessageOf(w.direction, w.delta_y, w.state);
    // An assertion that ends the test, since the lines below read both optionals.
    ASSERT_EQ(got.has_value(), w.delta.has_value()) << w.direction << " " << w.delta_y;
    if (!got) continue;
    EXPECT_EQ(got->message, WM_MOUSEWHEEL);
    // The high word is signed; read without its sign, -120 would come out as 65416.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got->wparam), *w.delta) << w.direction << " " << w.delta_y;
    // The low word holds the held keys, as for the buttons, so a wheel step with Control held can
    // be told from a plain one.
    EXPECT_EQ(LOWORD(got->wparam), win32gtk::MouseKeys(w.state));
  }
}

TEST(PresenterInput, PointsArePhysicalPixelsAndPackLikeWindows) {
  struct Case {
    double x;
    double y;
    int scale;
    POINT expected;
  };
  // The point is scaled first and rounded down afterwards: 10.6 * 2 = 21.2 gives 21, where
  // rounding first would give 20. Rounding goes towards minus infinity, so -0.5 becomes -1;
  // cutting off the fraction would give 0, a pixel inside the area.
  const Case cases[] = {
      {10.6, 3.2, 2, {21, 6}},
      {10.4, 3.0, 1, {10, 3}},
      {-0.5, 0.25, 1, {-1, 0}},  // left of the area: the pixel before it
      {0.5, 0.5, 3, {1, 1}},
  };
  for (const Case& c : cases) {
    const POINT got = win32gtk::PhysicalPoint(c.x, c.y, c.scale);
    EXPECT_TRUE(got.x == c.expected.x && got.y == c.expected.y) << c.x << "," << c.y << " at " << c.scale;
  }
  // Negative coordinates keep their sign in each 16-bit half.
  const LPARAM packed = win32gtk::PointParam(POINT{-5, 7});
  // The word on its own is 65531; the cast to a signed 16-bit value brings back -5, as a program
  // does when it reads mouse coordinates.
  EXPECT_EQ(static_cast<short>(LOWORD(packed)), -5);
  EXPECT_EQ(static_cast<short>(HIWORD(packed)), 7);
}

// Iconified wins when a window is also maximized, since GDK reports both bits for a maximized
// window that was minimized. Fullscreen has no show state of its own here and counts as normal.
TEST(PresenterInput, WindowStatesBecomeShowStates) {
  EXPECT_EQ(win32gtk::ShowStateOf(GdkWindowState{}), SW_SHOWNORMAL);
  EXPECT_EQ(win32gtk::ShowStateOf(GDK_WINDOW_STATE_MAXIMIZED), SW_SHOWMAXIMIZED);
  EXPECT_EQ(win32gtk::ShowStateOf(static_cast<GdkWindowState>(GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED)),
            SW_SHOWMINIMIZED);
  EXPECT_EQ(win32gtk::ShowStateOf(GDK_WINDOW_STATE_FULLSCREEN), SW_SHOWNORMAL);
}

}  // namespace

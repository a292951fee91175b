/*
 * Inspects and drives other programs' windows over one Xlib connection. StackingOrder goes from
 * the root's children through any frames to the client windows, and the search by process and
 * IsAbove build on it. WaitUntil carries the waits: it tests a condition, then sleeps on the
 * connection. The actions send their requests and return without waiting for the program to react,
 * so a test follows them with a wait. The methods use display_ unchecked, so connected() has to
 * hold first.
 */
#include "support/x_client.h"

#include <poll.h>

#include <algorithm>
#include <ostream>

#include "support/child_process.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
// Caps each sleep, because much of what a condition looks at sends no event here: only the root's
// substructure is selected, so a changed property on a program's window or the end of a process
// would go unnoticed.
constexpr int kRecheckMs = 100;

// One property of 32-bit items, or nothing.
std::vector<unsigned long> Longs(Display* display, XWindow window, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // The length of 64 counts 32-bit units, so at most 64 items come back. A missing property has
  // type None and a vanished window fails the request; both end as an empty list.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                         &items, &after, &data) == Success &&
      actual == type && format == 32) {
    // Xlib delivers 32-bit items as an array of C longs, 8 bytes each on 64-bit Linux, so reading
    // them as 32-bit integers would give wrong values.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + items);
  }
  if (data) XFree(data);
  return values;
}

// The program's windows come and go between two requests about them; Xlib's default handler would end
// this process for that. A window that is gone reads as empty, unviewable and unmapped.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::ostream& operator<<(std::ostream& out, const XGeometry& geometry) {
  return out << geometry.width << "x" << geometry.height << " at (" << geometry.x << "," << geometry.y << ")";
}

XClient::XClient() : display_(XOpenDisplay(nullptr)) {
  // The handler holds for the whole process, not just for this connection.
  XSetErrorHandler(IgnoreErrors);
  if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

// Events serve only as wake-ups and their content is dropped. Left unread on the connection, they
// would make the next poll return at once and the wait spin.
void XClient::Drain() {
  while (XPending(display_) > 0) {
    XEvent ignored;
    XNextEvent(display_, &ignored);
  }
}

bool XClient::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    // Tested before the time, so a limit of zero still gets one check and the last sleep is
    // followed by another. Without events, a limit of 250 ms sleeps about 100, 100 and 50 ms.
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd events{ConnectionNumber(display_), POLLIN, 0};
    poll(&events, 1, static_cast<int>(std::min<long long>(left, kRecheckMs)));
    Drain();
  }
}

std::optional<XWindow> XClient::WaitForWindowOf(const ChildProcess& program, std::chrono::milliseconds limit) {
  std::optional<XWindow> found;
  WaitUntil(
      [&] {
        pollfd ended{program.pidfd(), POLLIN, 0};
        // A pidfd turns readable when its process ends. Returning true here stops the wait with
        // found still empty, which is why the result is found and not what WaitUntil returns.
        if (poll(&ended, 1, 0) == 1) return true;
        const std::vector<XWindow> windows = ViewableWindowsOf(program.pid());
        // The list runs bottom to top, so this is the program's topmost window.
        if (!windows.empty()) found = windows.back();
        return found.has_value();
      },
      limit);
  return found;
}

std::vector<XWindow> XClient::Children(XWindow window) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<XWindow> found;
  if (XQueryTree(display_, window, &root, &parent, &children, &count) && children) {
    // XQueryTree lists children bottom to top; StackingOrder relies on this order being kept.
    found.assign(children, children + count);
  }
  if (children) XFree(children);
  return found;
}

// Searches depth first and takes the first window with a _NET_WM_PID as the program's. At depth 0
// only the window itself is tested, so a depth of 3 reaches three levels below it.
std::optional<XWindow> XClient::ClientIn(XWindow window, int depth) {
  if (!Longs(display_, window, "_NET_WM_PID", XA_CARDINAL).empty()) return window;
  if (depth == 0) return std::nullopt;
  for (XWindow child : Children(window)) {
    if (const std::optional<XWindow> client = ClientIn(child, depth - 1)) return client;
  }
  return std::nullopt;
}

std::vector<XWindow> XClient::StackingOrder() {
  // A window manager's frames are the root's children; the programs' windows are inside them.
  constexpr int kFrameDepth = 3;
  std::vector<XWindow> viewable;
  for (XWindow top : Children(DefaultRootWindow(display_))) {
    // A root child with no such window inside stands for itself, so windows that set no process id
    // still count in the order.
    const XWindow client = ClientIn(top, kFrameDepth).value_or(top);
    if (Viewable(client)) viewable.push_back(client);
  }
  return viewable;
}

std::vector<XWindow> XClient::ViewableWindowsOf(pid_t pid) {
  std::vector<XWindow> windows = StackingOrder();
  std::erase_if(windows, [&](XWindow window) {
    const std::vector<unsigned long> owner = Longs(display_, window, "_NET_WM_PID", XA_CARDINAL);
    // A window that does not name exactly one owner is dropped, including one that vanished since
    // it was listed.
    return owner.size() != 1 || static_cast<pid_t>(owner[0]) != pid;
  });
  return windows;
}

bool XClient::IsAbove(XWindow upper, XWindow lower) {
  const std::vector<XWindow> order = StackingOrder();
  const auto upper_at = std::find(order.begin(), order.end(), upper);
  const auto lower_at = std::find(order.begin(), order.end(), lower);
  // A window missing from the order makes the answer false either way round, so a false result
  // does not prove that the order is reversed.
  return upper_at != order.end() && lower_at != order.end() && upper_at > lower_at;
}

bool XClient::Viewable(XWindow window) {
  XWindowAttributes attributes{};
  // IsViewable needs every ancestor mapped too, so a mapped window inside an unmapped frame does
  // not count.
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::string XClient::Title(XWindow window) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display_, "UTF8_STRING", False), &actual, &format, &items, &after,
                         &data) == Success &&
      data && format == 8) {
    // At format 8 the items are bytes. The request asks for 1024 units of four bytes, so a title
    // is cut after 4096 bytes.
    title.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data) XFree(data);
  return title;
}

XGeometry XClient::Geometry(XWindow window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  // The position is relative to the parent, which is the frame once a window manager has wrapped
  // the window. A vanished window reads as all zeros.
  return XGeometry{attributes.x, attributes.y, attributes.width, attributes.height};
}

XGeometry XClient::OuterRect(XWindow window) {
  XWindowAttributes attributes{};
  int x = 0;
  int y = 0;
  Window child = 0;
  if (!XGetWindowAttributes(display_, window, &attributes) ||
      !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
    return XGeometry{};
  }
  XGeometry outer{x, y, attributes.width, attributes.height};
  // Both lists are left, right, top, bottom; the frame lies around the window, the margins inside it.
  const auto grow = [&](const std::vector<unsigned long>& by, int sign) {
    if (by.size() != 4) return;
    outer.x -= sign * static_cast<int>(by[0]);
    outer.y -= sign * static_cast<int>(by[2]);
    outer.width += sign * static_cast<int>(by[0] + by[1]);
    outer.height += sign * static_cast<int>(by[2] + by[3]);
  };
  grow(Longs(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL), 1);
  grow(Longs(display_, window, "_GTK_FRAME_EXTENTS", XA_CARDINAL), -1);
  return outer;
}

std::uint32_t XClient::Pixel(XWindow window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  // Real colours are masked to 24 bits, so this value cannot be mistaken for one. It comes back
  // when the server refuses the read, as for a point outside the window.
  if (!image) return 0xFFFFFFFF;
  const std::uint32_t colour = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return colour;
}

bool XClient::HasState(XWindow window, const char* state_atom) {
  const std::vector<unsigned long> states = Longs(display_, window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), XInternAtom(display_, state_atom, False)) != states.end();
}

std::string XClient::CursorName() {
  int event_base = 0;
  int error_base = 0;
  int major = 2;  // cursor names came with version 2
  int minor = 0;
  if (!XFixesQueryExtension(display_, &event_base, &error_base) || !XFixesQueryVersion(display_, &major, &minor)) {
    return {};
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display_);
  if (!image) return {};
  // The name belongs to the image, so it is copied before the image is freed.
  std::string name = image->name ? image->name : "";
  XFree(image);
  return name;
}

// The window sets no _NET_WM_PID, so StackingOrder lists it as the root's child that it is or lies
// in. It lasts until this connection closes, unless something destroys it sooner.
XWindow XClient::CoverScreen() {
  const Window root = DefaultRootWindow(display_);
  XWindowAttributes screen{};
  XGetWindowAttributes(display_, root, &screen);
  const Window cover = XCreateSimpleWindow(display_, root, 0, 0, screen.width, screen.height, 0, 0, 0);
  XMapRaised(display_, cover);
  XSync(display_, False);
  return cover;
}

void XClient::Unmap(XWindow window) {
  XUnmapWindow(display_, window);
  XSync(display_, False);
}

void XClient::Move(XWindow window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XFlush(display_);
}

void XClient::MoveOuter(XWindow window, int x, int y) {
  // A window manager puts its frame's corner where the window asks to be; without one the window goes
  // there itself. Either way the invisible margins come before the outer corner.
  const std::vector<unsigned long> margins = Longs(display_, window, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
  const int left = margins.size() == 4 ? static_cast<int>(margins[0]) : 0;
  const int top = margins.size() == 4 ? static_cast<int>(margins[2]) : 0;
  // With a left margin of 10 and a top margin of 8, a call for (50,40) asks for (40,32), which
  // brings the visible corner to (50,40).
  Move(window, x - left, y - top);
}

bool XClient::WindowManagerRunning() {
  const std::vector<unsigned long> check =
      Longs(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // The root's property can outlive a window manager that died, but the window it names does not:
  // the second read is then empty and the comparison fails.
  return check.size() == 1 && Longs(display_, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

void XClient::RequestClose(XWindow window) {
  if (WindowManagerRunning()) {
    // The window manager sends WM_DELETE_WINDOW itself, as for a click on its close button.
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = 2;  // a pager's or a user's request
    // Sent to the root with the substructure masks, since the window manager is the client
    // listening there for such requests.
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(display_);
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the event to the client that created the window, whatever events
  // it selected.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XClient::MovePointer(XWindow window, int x, int y) {
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  // XTEST takes root coordinates, hence the translation first; -1 stands for the screen the
  // pointer is on.
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XFlush(display_);
}

void XClient::Click(XWindow window, int x, int y) {
  MovePointer(window, x, y);
  // The button acts wherever the pointer is, so the press goes to whatever window is on top at
  // that point, even if it is not the one given.
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void XClient::PressKey(unsigned long keysym, unsigned long held) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  const KeyCode modifier = held != 0 ? XKeysymToKeycode(display_, held) : 0;
  // The modifier goes down first and comes up last, so that both the press and the release of the
  // key happen under it. Zero means no modifier was asked for or the keyboard map has no key for
  // it.
  if (modifier != 0) XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (modifier != 0) XTestFakeKeyEvent(display_, modifier, False, CurrentTime);
  XFlush(display_);
}

void XClient::TypeText(const std::string& text) {
  for (const char c : text) {
    // The keysyms of printable ASCII are the characters' own codes.
    const auto keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // Compares with what the key gives unshifted: for "a" that is the same keysym and no Shift is
    // held, for "A" the key gives "a" and Shift is needed.
    const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
    PressKey(keysym, shifted ? XK_Shift_L : 0);
  }
}

}  // namespace test_support

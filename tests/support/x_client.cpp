#include "support/x_client.h"

#include <poll.h>

#include <algorithm>

#include "support/child_process.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecheckMs = 100;

// One property of 32-bit items, or nothing.
std::vector<unsigned long> Longs(Display* display, XWindow window, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                         &items, &after, &data) == Success &&
      actual == type && format == 32) {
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

XClient::XClient() : display_(XOpenDisplay(nullptr)) {
  XSetErrorHandler(IgnoreErrors);
  if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

void XClient::Drain() {
  while (XPending(display_) > 0) {
    XEvent ignored;
    XNextEvent(display_, &ignored);
  }
}

bool XClient::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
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
        if (poll(&ended, 1, 0) == 1) return true;
        const std::vector<XWindow> windows = ViewableWindowsOf(program.pid());
        if (!windows.empty()) found = windows.back();
        return found.has_value();
      },
      limit);
  return found;
}

std::vector<XWindow> XClient::StackingOrder() {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<XWindow> viewable;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return viewable;
  for (unsigned i = 0; i < count; ++i) {
    if (Viewable(children[i])) viewable.push_back(children[i]);
  }
  if (children) XFree(children);
  return viewable;
}

std::vector<XWindow> XClient::ViewableWindowsOf(pid_t pid) {
  std::vector<XWindow> windows = StackingOrder();
  std::erase_if(windows, [&](XWindow window) {
    const std::vector<unsigned long> owner = Longs(display_, window, "_NET_WM_PID", XA_CARDINAL);
    return owner.size() != 1 || static_cast<pid_t>(owner[0]) != pid;
  });
  return windows;
}

bool XClient::IsAbove(XWindow upper, XWindow lower) {
  const std::vector<XWindow> order = StackingOrder();
  const auto upper_at = std::find(order.begin(), order.end(), upper);
  const auto lower_at = std::find(order.begin(), order.end(), lower);
  return upper_at != order.end() && lower_at != order.end() && upper_at > lower_at;
}

bool XClient::Viewable(XWindow window) {
  XWindowAttributes attributes{};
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
    title.assign(reinterpret_cast<const char*>(data), items);
  }
  if (data) XFree(data);
  return title;
}

XGeometry XClient::Geometry(XWindow window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  return XGeometry{attributes.x, attributes.y, attributes.width, attributes.height};
}

std::uint32_t XClient::Pixel(XWindow window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const std::uint32_t colour = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  return colour;
}

bool XClient::HasState(XWindow window, const char* state_atom) {
  const std::vector<unsigned long> states = Longs(display_, window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), XInternAtom(display_, state_atom, False)) != states.end();
}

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

void XClient::RequestClose(XWindow window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XClient::MovePointer(XWindow window, int x, int y) {
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XFlush(display_);
}

void XClient::Click(XWindow window, int x, int y) {
  MovePointer(window, x, y);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
}

void XClient::PressKey(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XFlush(display_);
}

}  // namespace test_support

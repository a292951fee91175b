// A client connection of our own to the test's X server, to look at a program's windows and act on
// them as a user and a window manager would. Waits are bounded in real time and wake on the server's
// events; nothing sleeps for a fixed time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace test_support {

class ChildProcess;
using XWindow = unsigned long;

struct XGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const XGeometry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const XGeometry& geometry);

class XClient {
 public:
  XClient();
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return display_ != nullptr; }

  // Checks `done` whenever the server reports something, and at least every 100 ms, until it holds
  // or `limit` has passed.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // The program's top-level window once it is viewable; nothing when the program ends first or the
  // time runs out.
  std::optional<XWindow> WaitForWindowOf(const ChildProcess& program, std::chrono::milliseconds limit);
  // Viewable top-level windows of a process, bottom to top.
  std::vector<XWindow> ViewableWindowsOf(pid_t pid);
  // Every viewable top-level window, bottom to top.
  std::vector<XWindow> StackingOrder();

  // Whether `upper` is stacked above `lower`, both viewable.
  bool IsAbove(XWindow upper, XWindow lower);
  bool Viewable(XWindow window);

  std::string Title(XWindow window);
  XGeometry Geometry(XWindow window);  // without a window manager, its own position
  // What a user sees of a top-level window, in root coordinates: the window manager's frame
  // (_NET_FRAME_EXTENTS) included, the client-side decoration's invisible margins (_GTK_FRAME_EXTENTS)
  // left out.
  XGeometry OuterRect(XWindow window);
  // 0xRRGGBB at x, y of the window as the server shows it.
  std::uint32_t Pixel(XWindow window, int x, int y);
  bool HasState(XWindow window, const char* state_atom);  // in _NET_WM_STATE
  // The name of the pointer shape the server shows now (XFixes), as a cursor theme names it ("hand2");
  // empty for a shape without a name.
  std::string CursorName();

  // A plain window of another program over the whole screen.
  XWindow CoverScreen();
  // What a window manager does to iconify a window: it unmaps it.
  void Unmap(XWindow window);
  void Move(XWindow window, int x, int y);
  // Moves a top-level window as a user would, with or without a window manager, so that its outer
  // rectangle's corner comes to x, y.
  void MoveOuter(XWindow window, int x, int y);
  // A window manager manages the screen: the root's _NET_SUPPORTING_WM_CHECK names a window that names
  // itself.
  bool WindowManagerRunning();
  // What the window manager sends when the user clicks the close button: through the window manager
  // when there is one.
  void RequestClose(XWindow window);
  // Real input through the XTEST extension, as a user's.
  void MovePointer(XWindow window, int x, int y);
  void Click(XWindow window, int x, int y);
  // `held`, when given, is a modifier key held down around the press.
  void PressKey(unsigned long keysym, unsigned long held = 0);
  // Types printable ASCII text key by key, with Shift where the server's keyboard map wants it.
  void TypeText(const std::string& text);

 private:
  void Drain();
  std::vector<XWindow> Children(XWindow window);
  // The program's window that `window` is or holds within `depth` levels (a window manager's frame
  // holds it).
  std::optional<XWindow> ClientIn(XWindow window, int depth);

  _XDisplay* display_;
};

}  // namespace test_support

// What the user does over a frame, posted to the model's windows: the keys to the window with the focus,
// the pointer to the descendant under it or holding it.
#include "frame.h"
#include "presenter.h"
#include "win32/gtk_input.h"
#include "win32/win32.h"

namespace win32gtk {
namespace {

// Right and bottom edges are outside, so two children that share an edge never both claim a point:
// with left 0 and right 10, x = 10 belongs to the neighbour.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

Frame::Target Frame::TargetAt(double x, double y) const {
  const POINT point = PhysicalPoint(x, y, Scale());
  // A point over no child stays with the frame's own window, so there is always a target.
  Target target{hwnd_, point};
  ForEachVisible([&](HWND child, const RECT& rect, const RECT& clip) {
    // No early exit: the last visited match wins. The clip decides the hit but the full rect gives
    // the origin, so a child at left 100 clipped to 120 gets local x 30 for a point at 130.
    if (Contains(clip, point)) target = Target{child, POINT{point.x - rect.left, point.y - rect.top}};
  });
  return target;
}

void Frame::PostPointer(UINT message, WPARAM wparam, double x, double y) {
  Target target = TargetAt(x, y);
  // The holder may have been destroyed since the press. If it is merely not visible, the loop
  // finds nothing and the window under the pointer stays the target.
  if (captured_ && captured_ != target.hwnd && IsWindow(captured_)) {
    // Held by the child that got the press: its coordinates, even outside it.
    ForEachVisible([&](HWND child, const RECT& rect, const RECT&) {
      if (child == captured_) {
        const POINT point = PhysicalPoint(x, y, Scale());
        target = Target{child, POINT{point.x - rect.left, point.y - rect.top}};
      }
    });
  }
  // The leave goes out before the message to the new window, so the program sees the old hover end
  // first.
  if (hovered_ && hovered_ != target.hwnd && IsWindow(hovered_)) PostMessageW(hovered_, WM_MOUSELEAVE, 0, 0);
  hovered_ = target.hwnd;
  PostMessageW(target.hwnd, message, wparam, PointParam(target.local));
  // Set from the final target, so a second button pressed during a hold leaves the capture with
  // the visible child that has it.
  if (message == WM_LBUTTONDOWN || message == WM_XBUTTONDOWN) captured_ = target.hwnd;
}

gboolean Frame::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  // A native widget with GTK's focus takes its keys through GTK.
  if (self->NativeHolding(gtk_window_get_focus(GTK_WINDOW(self->window_.get())))) return FALSE;
  const std::optional<KeyMessage> key =
      KeyMessageOf(KeyEvent{event->type == GDK_KEY_PRESS, event->keyval, event->state, event->hardware_keycode});
  if (!key) return FALSE;
  HWND target = GetFocus();
  // The focus may be null or a window the model has no state for; the frame's own window takes the
  // key then.
  if (!target || !win32model::StateOf(target)) target = self->hwnd_;
  // Queued before the post, so that the character is there when CharacterOf looks it up by key.
  if (key->message == WM_KEYDOWN) self->presenter_.ExpectKey(key->wparam, key->typed);
  PostMessageW(target, key->message, key->wparam, key->lparam);
  return TRUE;
}

gboolean Frame::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  static_cast<Frame*>(self)->PostPointer(WM_MOUSEMOVE, MouseKeys(event->state), event->x, event->y);
  return TRUE;
}

gboolean Frame::OnButton(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  const bool press = event->type == GDK_BUTTON_PRESS;
  // GDK reports a double click as an extra event beside the ordinary presses, which have already
  // been posted.
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;  // double clicks
  const std::optional<PointerMessage> message = ButtonMessageOf(press, event->button, event->state);
  if (!message) return FALSE;
  self->PostPointer(message->message, message->wparam, event->x, event->y);
  // Released only after the post, so the button-up still reaches the window that holds the
  // pointer.
  if (!press) self->captured_ = nullptr;
  return TRUE;
}

gboolean Frame::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  const std::optional<PointerMessage> wheel = WheelMessageOf(event->direction, event->delta_y, event->state);
  if (!wheel) return FALSE;
  const int scale = self->Scale();
  const Target target = self->TargetAt(event->x, event->y);
  // The wheel carries screen coordinates.
  const POINT screen{static_cast<LONG>(event->x_root * scale), static_cast<LONG>(event->y_root * scale)};
  PostMessageW(target.hwnd, wheel->message, wheel->wparam, PointParam(screen));
  return TRUE;
}

gboolean Frame::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  auto* self = static_cast<Frame*>(data);
  // Crossings caused by grabs are no real leave, and a held pointer keeps its window until the
  // release.
  if (event->mode != GDK_CROSSING_NORMAL || self->captured_) return FALSE;
  if (self->hovered_ && IsWindow(self->hovered_)) PostMessageW(self->hovered_, WM_MOUSELEAVE, 0, 0);
  self->hovered_ = nullptr;
  return FALSE;
}

}  // namespace win32gtk

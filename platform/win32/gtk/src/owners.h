// Owners of what the presenter takes from GLib, GTK and cairo: one object reference, one top-level widget,
// one signal connection, one string, one surface. Copies are deleted; a move hands the thing over.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace win32gtk {

// One reference to a GObject, released with g_object_unref.
template <typename T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (a new object's, or one from a *_new function).
  explicit Ref(T* object) : object_(object) {}
  ~Ref() {
    if (object_) g_object_unref(object_);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A top-level widget, destroyed with gtk_widget_destroy: GTK itself holds top-level windows until then.
class Toplevel {
 public:
  explicit Toplevel(GtkWidget* widget) : widget_(widget) {}
  ~Toplevel() {
    if (widget_) gtk_widget_destroy(widget_);
  }
  Toplevel(const Toplevel&) = delete;
  Toplevel& operator=(const Toplevel&) = delete;

  GtkWidget* get() const { return widget_; }

 private:
  GtkWidget* widget_;
};

// A signal handler, disconnected when this goes, so that nothing reaches the handler's data after it.
// The instance must outlive the connection.
class Connection {
 public:
  Connection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  ~Connection() {
    if (instance_ && id_ != 0) g_signal_handler_disconnect(instance_, id_);
  }
  Connection(Connection&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  Connection& operator=(Connection&&) = delete;

 private:
  gpointer instance_;
  gulong id_;
};

// `handler` on `signal` of `instance`, with `data`; after the default handler when `after`.
inline Connection Connect(gpointer instance, const char* signal, GCallback handler, gpointer data, bool after = false) {
  return Connection(instance, g_signal_connect_data(instance, signal, handler, data, nullptr,
                                                    after ? G_CONNECT_AFTER : GConnectFlags{}));
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
// A string GLib allocated.
using GText = std::unique_ptr<gchar, GFreeDeleter>;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

}  // namespace win32gtk

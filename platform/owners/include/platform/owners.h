// Owners of what the Linux platform code takes from GLib, GTK and cairo: object references, top-level
// widgets, signal connections, and the things GLib hands out with a free function of their own. Copies
// are deleted; a move hands the thing over. Where a call takes ownership, release() says so.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace platform {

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
  // Hands the reference to a call that takes it over.
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

// A reference of our own to `object`, which someone else holds too; empty for null.
template <typename T>
Ref<T> Retain(T* object) {
  return Ref<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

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

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* thing) const {
    Free(thing);
  }
};
// A `T` that goes back with `Free`, for the many GLib types with a free or unref function of their own.
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// A string (or other block) GLib allocated.
using GText = Owned<gchar, g_free>;
using Error = Owned<GError, g_error_free>;
using Variant = Owned<GVariant, g_variant_unref>;
using HashTable = Owned<GHashTable, g_hash_table_unref>;
using Uri = Owned<GUri, g_uri_unref>;
using Surface = Owned<cairo_surface_t, cairo_surface_destroy>;

// A list that owns its items, each freed with `FreeItem`.
template <typename Item, auto FreeItem>
struct FreeListWith {
  void operator()(GList* list) const {
    g_list_free_full(list, [](gpointer item) { FreeItem(static_cast<Item*>(item)); });
  }
};
template <typename Item, auto FreeItem>
using List = std::unique_ptr<GList, FreeListWith<Item, FreeItem>>;
// A list of object references, as GLib's searches and queries return them.
using ObjectList = List<GObject, g_object_unref>;

}  // namespace platform

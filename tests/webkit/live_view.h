// A bare WebKitWebView in a GtkWindow on the test's Xvfb, in a web context of its own with the runtime's
// sandbox, and a way to run the main loop until something has happened.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "sandbox.h"
#include "support/xvfb_display.h"

namespace webkit_test {

// False when no X server or GTK could be had: the test skips.
inline bool GtkReady() {
  static const bool ready = !test_support::XvfbDisplay().empty() && gtk_init_check(nullptr, nullptr);
  return ready;
}

// Runs the main loop until `done` holds; false if it still does not after `limit_s` seconds, a
// safety net for a broken engine, not a timing.
inline bool RunUntil(const std::function<bool()>& done, guint limit_s = 60) {
  bool expired = false;
  const guint limit = g_timeout_add_seconds(
      limit_s, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(limit);
  return done();
}

class LiveView {
 public:
  LiveView()
      : context_(Sandboxed(webkit_web_context_new_ephemeral())),
        window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
        view_(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_))) {
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  }
  ~LiveView() {
    gtk_widget_destroy(window_);
    g_object_unref(context_);
    g_clear_error(&error_);
  }
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  WebKitWebContext* context() const { return context_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return GTK_WINDOW(window_); }

  // Waits for the end of the load `start` begins; false if it never ended.
  bool Load(const std::function<void()>& start) {
    finished_ = false;
    g_clear_error(&error_);
    start();
    return RunUntil([this] { return finished_; });
  }
  bool Load(const std::string& uri) {
    return Load([&] { webkit_web_view_load_uri(view_, uri.c_str()); });
  }
  // What the last load failed with, or null.
  const GError* error() const { return error_; }

 private:
  static WebKitWebContext* Sandboxed(WebKitWebContext* context) {
    webkit_runtime::ProcessSandbox().Apply(context);
    return context;
  }
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<LiveView*>(self)->finished_ = true;
  }
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer self) {
    auto* live = static_cast<LiveView*>(self);
    g_clear_error(&live->error_);
    live->error_ = g_error_copy(error);
    return FALSE;
  }

  WebKitWebContext* context_;
  GtkWidget* window_;
  WebKitWebView* view_;
  bool finished_ = false;
  GError* error_ = nullptr;
};

}  // namespace webkit_test

// The presenter's GTK windows as a test finds them: by the name each frame gives its window.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "glib_pump.h"
#include "win32/gtk_presenter.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace presenter_test {

// A presenter over a model afresh; null without a display.
inline win32gtk::PresenterPtr StartAfresh() {
  // The colour scheme of the desktop running the tests must not decide their theme.
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  win32model::Reset();
  return win32gtk::StartPresenter();
}

// The windows gone, then the presenter, what GTK still had to do done, and the model afresh.
inline void StopAfresh(win32gtk::PresenterPtr& presenter) {
  for (HWND hwnd : win32model::TopLevelWindows()) DestroyWindow(hwnd);
  presenter.reset();
  Pump([] { return false; }, std::chrono::milliseconds(0));
  win32model::Reset();
}

inline GtkWindow* GtkWindowOf(HWND hwnd) {
  const std::string name = "quenlore-" + std::to_string(reinterpret_cast<std::uintptr_t>(hwnd));
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next) {
    if (name == gtk_widget_get_name(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(all);
  return found;
}

// The drawing area, the main child of the overlay that holds native widgets.
inline GtkWidget* ClientArea(HWND hwnd) {
  return gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(GtkWindowOf(hwnd)))));
}

}  // namespace presenter_test

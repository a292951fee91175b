// The presenter's GTK windows as a test finds them: by the name each frame gives its window.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "win32/win32.h"

namespace presenter_test {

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

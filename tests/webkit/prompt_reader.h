// What a view's prompt bar shows, read as the user reads it, and its answers chosen as the user would.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime_view.h"

namespace webkit_test {

// The widgets below `widget` for which `wanted` holds.
inline void Collect(GtkWidget* widget, bool (*wanted)(GtkWidget*), std::vector<GtkWidget*>& found) {
  if (wanted(widget)) found.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* at = children; at != nullptr; at = at->next) Collect(GTK_WIDGET(at->data), wanted, found);
    g_list_free(children);
  }
}

inline std::vector<GtkWidget*> Find(GtkWidget* root, bool (*wanted)(GtkWidget*)) {
  std::vector<GtkWidget*> found;
  Collect(root, wanted, found);
  return found;
}

// The question shown over the page, as the user reads it; empty when there is none.
inline std::string Question(View& view) {
  const auto bars = Find(view.Holder(), [](GtkWidget* w) { return GTK_IS_INFO_BAR(w) && gtk_widget_get_visible(w); });
  if (bars.empty()) return {};
  const auto labels = Find(bars.front(), [](GtkWidget* w) { return GTK_IS_LABEL(w) && !GTK_IS_ACCEL_LABEL(w); });
  std::string text;
  for (GtkWidget* label : labels) {
    if (gtk_widget_get_ancestor(label, GTK_TYPE_BUTTON) == nullptr) text += gtk_label_get_text(GTK_LABEL(label));
  }
  return text;
}

inline bool IsAnswer(GtkWidget* widget) {
  return GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) != nullptr;
}

// The answer's text as the user reads it, without the mark of its access key.
inline std::string Shown(GtkWidget* answer) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(answer));
  return GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// The answers offered, from left to right, as the user reads them and with their access keys.
struct Offered {
  std::vector<std::string> answers;
  std::string keys;
};

inline Offered Answers(View& view) {
  std::vector<GtkWidget*> buttons = Find(view.Holder(), IsAnswer);
  const auto left = [](GtkWidget* button) {
    GtkAllocation allocation{};
    gtk_widget_get_allocation(button, &allocation);
    return allocation.x;
  };
  std::sort(buttons.begin(), buttons.end(), [&](GtkWidget* a, GtkWidget* b) { return left(a) < left(b); });
  Offered offered;
  for (GtkWidget* button : buttons) {
    offered.answers.push_back(Shown(button));
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
    const guint key = GTK_IS_LABEL(label) ? gtk_label_get_mnemonic_keyval(GTK_LABEL(label)) : GDK_KEY_VoidSymbol;
    offered.keys += key != GDK_KEY_VoidSymbol ? static_cast<char>(gdk_keyval_to_unicode(key)) : '?';
  }
  return offered;
}

inline void Answer(View& view, const std::string& answer) {
  for (GtkWidget* button : Find(view.Holder(), IsAnswer)) {
    if (answer == Shown(button)) {
      gtk_button_clicked(GTK_BUTTON(button));
      return;
    }
  }
}

}  // namespace webkit_test

// Saves what the screen shows as a PNG: for runs without a desktop, so a person can see the window.
//   screen_grab FILE.png
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: screen_grab FILE.png\n", stderr);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("screen_grab: no display\n", stderr);
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return 1;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "screen_grab: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(shot);
  return saved ? 0 : 1;
}

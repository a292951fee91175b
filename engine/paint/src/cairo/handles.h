#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

// One owning handle per C object type of cairo, fontconfig, GLib and Pango: copying is deleted,
// moving hands the object over, and the last owner releases it.
namespace engine {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* object) const {
    Release(object);
  }
};

template <typename T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

using CairoSurface = Handle<cairo_surface_t, cairo_surface_destroy>;
using CairoContext = Handle<cairo_t, cairo_destroy>;
using CairoFontOptions = Handle<cairo_font_options_t, cairo_font_options_destroy>;
using FontconfigConfig = Handle<FcConfig, FcConfigDestroy>;
using PangoFontDescriptionHandle = Handle<PangoFontDescription, pango_font_description_free>;
using PangoAttrListHandle = Handle<PangoAttrList, pango_attr_list_unref>;
// Any GObject (Pango font maps, contexts, layouts).
template <typename T>
using GObjectHandle = Handle<T, g_object_unref>;

}  // namespace engine

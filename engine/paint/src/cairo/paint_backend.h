/*
 * Declares the cairo side of images, canvases, pictures and fonts, each class owning its C object
 * through a handle that releases it on destruction. Accessors such as Surface, Cairo and Context
 * lend raw pointers that the caller must not release. An image or a recording supplies the
 * surface, and a canvas opens its context on it and draws there.
 */
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"
#include "handles.h"

// The cairo, Pango and fontconfig backend of the paint layer. What the shared files call is declared first
// in each class and checked in paint_backend_contract.h; the rest is this backend's own.
namespace engine {

class ImageBackend {
 public:
  static std::unique_ptr<ImageBackend> Create(int width, int height);
  static std::unique_ptr<ImageBackend> ReadPng(const std::filesystem::path& path);
  bool WritePng(const std::filesystem::path& path) const;
  int Width() const { return cairo_image_surface_get_width(surface_.get()); }
  int Height() const { return cairo_image_surface_get_height(surface_.get()); }
  int Stride() const { return cairo_image_surface_get_stride(surface_.get()); }
  const uint32_t* Row(int y) const;
  void MarkDirty() { cairo_surface_mark_dirty(surface_.get()); }

  // Takes the surface over; the size and stride getters read from it, so it has to be an image
  // surface.
  explicit ImageBackend(CairoSurface surface) : surface_(std::move(surface)) {}
  cairo_surface_t* Surface() const { return surface_.get(); }

 private:
  CairoSurface surface_;
};

class CanvasBackend {
 public:
  static std::unique_ptr<CanvasBackend> ForImage(Image& image, double device_pixel_ratio);
  void Save() { cairo_save(cr_.get()); }
  // Redirects drawing to a temporary surface and saves the state as well. It has to be ended by
  // RestoreLayer, since a plain Restore does not pop the group.
  void SaveLayer() { cairo_push_group(cr_.get()); }
  void Restore() { cairo_restore(cr_.get()); }
  void RestoreLayer(double opacity);
  void Translate(Offset offset) { cairo_translate(cr_.get(), offset.dx, offset.dy); }
  void Scale(double sx, double sy) { cairo_scale(cr_.get(), sx, sy); }
  void ClipRect(const Rect& rect);
  void ClipPath(const Path& path);
  void Clear(Color color);
  void DrawRect(const Rect& rect, const Paint& paint);
  void DrawPath(const Path& path, const Paint& paint);
  void DrawPicture(const Picture& picture, Offset offset);

  // Draws into a recording surface, which must outlive the canvas.
  static std::unique_ptr<CanvasBackend> ForRecording(cairo_surface_t* recording);
  // Takes over the caller's reference to the context and drops it on destruction.
  explicit CanvasBackend(cairo_t* cr) : cr_(cr) {}
  // For Pango, which draws straight onto the same context.
  cairo_t* Cairo() const { return cr_.get(); }

 private:
  // Replaces the current path without drawing; the caller must follow with a clip or FillOrStroke.
  void SetPath(const Path& path);
  void FillOrStroke(const Paint& paint);

  CairoContext cr_;
};

class PictureBackend {
 public:
  explicit PictureBackend(CairoSurface recording) : recording_(std::move(recording)) {}
  cairo_surface_t* Surface() const { return recording_.get(); }

 private:
  CairoSurface recording_;
};

class FontsBackend {
 public:
  static std::unique_ptr<FontsBackend> Load(const std::vector<std::filesystem::path>& files,
                                            const std::string& desktop_family, std::string& interface_family);

  PangoContext* Context() const { return context_.get(); }

 private:
  // Members are destroyed in reverse order, so the context goes first, then the font map it came
  // from, then the configuration.
  FontconfigConfig config_;
  GObjectHandle<PangoFontMap> font_map_;
  GObjectHandle<PangoContext> context_;
};

}  // namespace engine

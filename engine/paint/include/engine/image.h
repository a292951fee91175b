#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/handles.h"

namespace engine {

// An owned 32-bit image in cairo's ARGB32 layout: one native-endian uint32_t per pixel,
// 0xAARRGGBB with the colour premultiplied by alpha. Starts fully transparent.
class Image {
 public:
  // Nothing for sizes cairo cannot allocate.
  static std::optional<Image> Create(int width, int height);
  // Any PNG cairo reads, converted to ARGB32; nothing for a missing or broken file.
  static std::optional<Image> ReadPng(const std::filesystem::path& path);

  bool WritePng(const std::filesystem::path& path) const;

  int Width() const;
  int Height() const;
  // Bytes between rows.
  int Stride() const;

  // Reading sees everything drawn so far. Outside the image: 0.
  uint32_t PixelAt(int x, int y) const;
  const uint32_t* Row(int y) const;
  // After writing through MutableRow, call MarkDirty before drawing on the image again.
  uint32_t* MutableRow(int y);
  void MarkDirty();

  cairo_surface_t* Surface() const { return surface_.get(); }

 private:
  explicit Image(CairoSurface surface) : surface_(std::move(surface)) {}

  CairoSurface surface_;
};

}  // namespace engine

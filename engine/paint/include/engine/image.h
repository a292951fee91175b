#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace engine {

// The pixels as the paint backend holds them.
class ImageBackend;

// An owned 32-bit image in cairo's ARGB32 layout: one native-endian uint32_t per pixel,
// 0xAARRGGBB with the colour premultiplied by alpha. Starts fully transparent.
class Image {
 public:
  // Nothing for sizes the backend cannot allocate.
  static std::optional<Image> Create(int width, int height);
  // Any PNG, converted to ARGB32; nothing for a missing or broken file.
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

  explicit Image(std::unique_ptr<ImageBackend> backend);
  ~Image();
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;

  // For the paint layer's canvas, which draws on these pixels.
  ImageBackend& Backend() const { return *backend_; }

 private:
  std::unique_ptr<ImageBackend> backend_;
};

}  // namespace engine

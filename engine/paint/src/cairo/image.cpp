#include <sys/mman.h>

#include <climits>
#include <cstddef>
#include <utility>

#include "paint_backend.h"

namespace engine {
namespace {

bool Healthy(cairo_surface_t* surface) { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }

// Window-sized images come and go with the window's size. Mapped straight from the kernel, a freed one is
// given back at once; through malloc it would raise the allocator's mmap threshold and the next ones would
// stay in its heap after they are freed.
constexpr std::size_t kMappedFrom = 256 * 1024;

struct Mapping {
  void* pixels;
  std::size_t size;
};

const cairo_user_data_key_t kMappingKey{};

void Unmap(void* data) {
  auto* mapping = static_cast<Mapping*>(data);
  munmap(mapping->pixels, mapping->size);
  delete mapping;
}

CairoSurface MappedSurface(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (stride <= 0 || height > INT_MAX / stride) return CairoSurface(nullptr);
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (size < kMappedFrom) return CairoSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // Zero-filled: fully transparent.
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pixels == MAP_FAILED) return CairoSurface(nullptr);
  CairoSurface surface(cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                                           width, height, stride));
  auto* mapping = new Mapping{pixels, size};
  if (!Healthy(surface.get()) ||
      cairo_surface_set_user_data(surface.get(), &kMappingKey, mapping, Unmap) != CAIRO_STATUS_SUCCESS) {
    Unmap(mapping);
    return CairoSurface(nullptr);
  }
  return surface;
}

}  // namespace

std::unique_ptr<ImageBackend> ImageBackend::Create(int width, int height) {
  CairoSurface surface = MappedSurface(width, height);
  if (!surface || !Healthy(surface.get())) return nullptr;
  return std::make_unique<ImageBackend>(std::move(surface));
}

std::unique_ptr<ImageBackend> ImageBackend::ReadPng(const std::filesystem::path& path) {
  CairoSurface png(cairo_image_surface_create_from_png(path.c_str()));
  if (!Healthy(png.get())) return nullptr;
  if (cairo_image_surface_get_format(png.get()) == CAIRO_FORMAT_ARGB32)
    return std::make_unique<ImageBackend>(std::move(png));
  // Opaque PNGs come back as RGB24, whose top byte is undefined.
  std::unique_ptr<ImageBackend> image =
      Create(cairo_image_surface_get_width(png.get()), cairo_image_surface_get_height(png.get()));
  if (!image) return nullptr;
  CairoContext cr(cairo_create(image->Surface()));
  cairo_set_source_surface(cr.get(), png.get(), 0, 0);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  return image;
}

bool ImageBackend::WritePng(const std::filesystem::path& path) const {
  return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

const uint32_t* ImageBackend::Row(int y) const {
  cairo_surface_flush(surface_.get());
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * Stride());
}

}  // namespace engine

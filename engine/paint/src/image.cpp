#include "engine/image.h"

#include <sys/mman.h>

#include <climits>
#include <cstddef>
#include <utility>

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

std::optional<Image> Image::Create(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  CairoSurface surface = MappedSurface(width, height);
  if (!surface || !Healthy(surface.get())) return std::nullopt;
  return Image(std::move(surface));
}

std::optional<Image> Image::ReadPng(const std::filesystem::path& path) {
  CairoSurface png(cairo_image_surface_create_from_png(path.c_str()));
  if (!Healthy(png.get())) return std::nullopt;
  if (cairo_image_surface_get_format(png.get()) == CAIRO_FORMAT_ARGB32) return Image(std::move(png));
  // Opaque PNGs come back as RGB24, whose top byte is undefined.
  std::optional<Image> image = Create(cairo_image_surface_get_width(png.get()), cairo_image_surface_get_height(png.get()));
  if (!image) return std::nullopt;
  CairoContext cr(cairo_create(image->Surface()));
  cairo_set_source_surface(cr.get(), png.get(), 0, 0);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  return image;
}

bool Image::WritePng(const std::filesystem::path& path) const {
  return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

int Image::Width() const { return cairo_image_surface_get_width(surface_.get()); }
int Image::Height() const { return cairo_image_surface_get_height(surface_.get()); }
int Image::Stride() const { return cairo_image_surface_get_stride(surface_.get()); }

uint32_t Image::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return Row(y)[x];
}

const uint32_t* Image::Row(int y) const {
  cairo_surface_flush(surface_.get());
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * Stride());
}

uint32_t* Image::MutableRow(int y) { return const_cast<uint32_t*>(std::as_const(*this).Row(y)); }

void Image::MarkDirty() { cairo_surface_mark_dirty(surface_.get()); }

}  // namespace engine

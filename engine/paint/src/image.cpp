/*
 * Wraps the backend's pixels in the public image type, checking sizes and coordinates before
 * passing calls on. Failure to create or read becomes nullopt.
 */
#include "engine/image.h"

#include <utility>

#include "paint_backend_contract.h"

namespace engine {

Image::Image(std::unique_ptr<ImageBackend> backend) : backend_(std::move(backend)) {}
Image::~Image() = default;
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;

std::optional<Image> Image::Create(int width, int height) {
  // The Direct2D backend divides by the width when checking the size, so zero must stop here.
  if (width <= 0 || height <= 0) return std::nullopt;
  std::unique_ptr<ImageBackend> backend = ImageBackend::Create(width, height);
  if (!backend) return std::nullopt;
  return Image(std::move(backend));
}

std::optional<Image> Image::ReadPng(const std::filesystem::path& path) {
  std::unique_ptr<ImageBackend> backend = ImageBackend::ReadPng(path);
  if (!backend) return std::nullopt;
  return Image(std::move(backend));
}

bool Image::WritePng(const std::filesystem::path& path) const { return backend_->WritePng(path); }

int Image::Width() const { return backend_->Width(); }
int Image::Height() const { return backend_->Height(); }
int Image::Stride() const { return backend_->Stride(); }

uint32_t Image::PixelAt(int x, int y) const {
  // Outside the image reads as 0, fully transparent.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return Row(y)[x];
}

const uint32_t* Image::Row(int y) const { return backend_->Row(y); }

// Going through Row writes pending drawing back first. Call MarkDirty after changing pixels, so a
// canvas knows to reload its bitmap.
uint32_t* Image::MutableRow(int y) { return const_cast<uint32_t*>(std::as_const(*this).Row(y)); }

void Image::MarkDirty() { backend_->MarkDirty(); }

}  // namespace engine

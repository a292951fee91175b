/*
 * Keeps an image's pixels in memory as premultiplied 32-bit values and moves them to and from PNG
 * files through WIC. The pixel buffer is shared with a canvas that may hold newer drawing in its
 * own bitmap, so reads through Row first ask that canvas to write back. At most one canvas is
 * pending at a time, held by a plain pointer that must be cleared before the canvas goes away. The
 * factories and the UTF-8 conversion here also serve the text code.
 */
#include <objbase.h>

#include <cstring>
#include <new>
#include <utility>

#include "paint_backend.h"

namespace engine {
namespace {

// Straight from premultiplied, rounding as cairo does when it writes a PNG.
uint32_t Unpremultiply(uint32_t pixel) {
  // Alpha 0 leaves no colour to recover and would divide by zero. Otherwise half of alpha is added
  // to round to nearest: alpha 128 with channel 64 gives (16320 + 64) / 128 = 128. No channel may
  // exceed alpha, or the result would pass 255 and spill into its neighbour's bits.
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0) return 0;
  if (alpha == 255) return pixel;
  auto channel = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
  return alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

}  // namespace

// The factories last as long as the process and are never released: in the engine's DLL they would be
// released as the process ends, after the system libraries that Direct2D loaded on its own have shut down,
// and Wine hangs there.
const Factories& GetFactories() {
  // The static is initialised once even when threads race here. A factory that cannot be made
  // stays null, so callers test the pointer they need before using it.
  static const Factories& factories = *[] {
    auto* made = new Factories;
    // Already entered in another mode is fine: WIC works in both.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, made->d2d.GetAddressOf());
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(made->dwrite.GetAddressOf()));
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(made->wic.GetAddressOf()));
    return made;
  }();
  return factories;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures, the second fills. The length is passed explicitly, so neither
  // call counts or writes a terminator; wstring keeps its own.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

ImageBackend::ImageBackend(int width, int height, std::unique_ptr<uint32_t[]> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

ImageBackend::~ImageBackend() {
  // The body runs before the members are destroyed, so pixels_ can still take the canvas's last
  // drawing.
  if (pending_) pending_->WriteBack();
}

// The first test keeps width * 4 from overflowing, the second keeps the whole buffer within
// INT32_MAX bytes: a width of 1000 has a stride of 4000 and allows 536870 rows. The trailing () on
// the allocation zeroes the pixels.
std::unique_ptr<ImageBackend> ImageBackend::Create(int width, int height) {
  // Rows are addressed with int strides, as in cairo.
  if (width > (INT32_MAX / 4) || height > INT32_MAX / (width * 4)) return nullptr;
  // A size the machine cannot hold gives nothing, as with cairo, not an exception.
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow)
                                         uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
  if (!pixels) return nullptr;
  return std::make_unique<ImageBackend>(width, height, std::move(pixels));
}

std::unique_ptr<ImageBackend> ImageBackend::ReadPng(const std::filesystem::path& path) {
  IWICImagingFactory* wic = GetFactories().wic.Get();
  if (!wic) return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  // The chain stops at the first failure, so no step uses an object that an earlier one failed to
  // make. The converter turns the file's own format into the premultiplied layout of the buffer.
  if (FAILED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            decoder.GetAddressOf())) ||
      FAILED(decoder->GetFrame(0, frame.GetAddressOf())) ||
      FAILED(wic->CreateFormatConverter(converter.GetAddressOf())) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height))) {
    return nullptr;
  }
  std::unique_ptr<ImageBackend> image = Create(static_cast<int>(width), static_cast<int>(height));
  if (!image || width == 0 || height == 0) return nullptr;
  // Create has already bounded stride times height, so the product below fits a UINT.
  const UINT stride = static_cast<UINT>(image->Stride());
  if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, reinterpret_cast<BYTE*>(image->Pixels())))) {
    return nullptr;
  }
  return image;
}

bool ImageBackend::WritePng(const std::filesystem::path& path) const {
  IWICImagingFactory* wic = GetFactories().wic.Get();
  if (!wic) return false;
  std::vector<uint32_t> straight(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    // Row brings in pending canvas drawing, so the file gets it too; reading pixels_ directly
    // could miss it.
    const uint32_t* row = Row(y);
    for (int x = 0; x < width_; ++x) straight[static_cast<size_t>(y) * width_ + x] = Unpremultiply(row[x]);
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  const UINT stride = static_cast<UINT>(Stride());
  // The order matters to WIC: the frame is set up before its pixels are written, and committed
  // before the encoder. SetPixelFormat may replace the format with the nearest one the encoder
  // supports, so it is compared afterwards; otherwise the pixels would be read in the wrong
  // layout.
  return SUCCEEDED(wic->CreateStream(stream.GetAddressOf())) &&
         SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf())) &&
         SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(frame.GetAddressOf(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
         SUCCEEDED(frame->SetSize(static_cast<UINT>(width_), static_cast<UINT>(height_))) &&
         SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
         SUCCEEDED(frame->WritePixels(static_cast<UINT>(height_), stride, stride * static_cast<UINT>(height_),
                                      reinterpret_cast<BYTE*>(straight.data()))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// Does not check y; Image::PixelAt does that for its callers.
const uint32_t* ImageBackend::Row(int y) const {
  if (pending_) pending_->WriteBack();
  return pixels_.get() + static_cast<ptrdiff_t>(y) * width_;
}

void ImageBackend::SetPendingCanvas(CanvasBackend* canvas) {
  if (pending_ == canvas) return;
  // Must come before the pointer changes, as pending_ is the image's only link to the earlier
  // canvas and its drawing.
  if (pending_) pending_->WriteBack();
  pending_ = canvas;
}

void ImageBackend::ForgetCanvas(const CanvasBackend* canvas) {
  // A canvas that is no longer the pending one must not clear another's entry, or that one's
  // drawing would not be written back on the next read.
  if (pending_ == canvas) pending_ = nullptr;
}

}  // namespace engine

#pragma once

#include <d2d1.h>
#include <dwrite_1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"
#include "engine/text.h"

// The Direct2D, DirectWrite and WIC backend of the paint layer. What the shared files call is declared
// first in each class and checked in paint_backend_contract.h; the rest is this backend's own.
namespace engine {

using Microsoft::WRL::ComPtr;

// One of each factory for the process, made on first use (COM is entered on the calling thread for WIC).
struct Factories {
  ComPtr<ID2D1Factory> d2d;
  ComPtr<IDWriteFactory> dwrite;
  ComPtr<IWICImagingFactory> wic;
};
const Factories& GetFactories();

std::wstring Wide(const std::string& utf8);

class CanvasBackend;

// The pixels live here, in cairo's layout; a canvas draws into a WIC bitmap of its own and writes back
// whenever the pixels are read, so reading always sees everything drawn so far.
class ImageBackend {
 public:
  static std::unique_ptr<ImageBackend> Create(int width, int height);
  static std::unique_ptr<ImageBackend> ReadPng(const std::filesystem::path& path);
  bool WritePng(const std::filesystem::path& path) const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 4; }
  const uint32_t* Row(int y) const;
  void MarkDirty() { ++version_; }

  // Zeroed: fully transparent.
  ImageBackend(int width, int height, std::unique_ptr<uint32_t[]> pixels);
  ~ImageBackend();
  // For the canvas drawing on the image.
  uint32_t* Pixels() { return pixels_.get(); }
  // Which change of the pixels they are at; a canvas reloads its bitmap when this moved.
  uint64_t Version() const { return version_; }
  // The canvas with drawing not yet written back; a new one writes back the previous one first.
  void SetPendingCanvas(CanvasBackend* canvas);
  void ForgetCanvas(const CanvasBackend* canvas);

 private:
  int width_;
  int height_;
  std::unique_ptr<uint32_t[]> pixels_;
  uint64_t version_ = 0;
  CanvasBackend* pending_ = nullptr;
};

// The recorded operations of a picture, replayed onto the target canvas.
class PictureBackend {
 public:
  std::vector<std::function<void(CanvasBackend&)>> operations;  // in order
  Rect bounds;
  bool has_bounds = false;

  void AddBounds(const D2D1_RECT_F& rect);
};

class CanvasBackend {
 public:
  static std::unique_ptr<CanvasBackend> ForImage(Image& image, double device_pixel_ratio);
  void Save();
  void SaveLayer();
  void Restore();
  void RestoreLayer(double opacity);
  void Translate(Offset offset);
  void Scale(double sx, double sy);
  void ClipRect(const Rect& rect);
  void ClipPath(const Path& path);
  void Clear(Color color);
  void DrawRect(const Rect& rect, const Paint& paint);
  void DrawPath(const Path& path, const Paint& paint);
  void DrawPicture(const Picture& picture, Offset offset);

  // Records into `picture`, which must outlive the canvas.
  static std::unique_ptr<CanvasBackend> ForRecording(PictureBackend& picture, Size logical_size);
  ~CanvasBackend();
  // Each run's colour applies to its range of the layout's text.
  struct ColouredRange {
    DWRITE_TEXT_RANGE range;
    Color color;
  };
  void DrawText(const ComPtr<IDWriteTextLayout>& layout, const std::vector<ColouredRange>& colours, Point origin,
                const D2D1_RECT_F& box);

  // Ends drawing into the image's bitmap and copies it to the image's pixels.
  void WriteBack();

 private:
  struct Clip {
    D2D1::Matrix3x2F transform;
    D2D1_RECT_F rect;  // when there is no geometry
    ComPtr<ID2D1Geometry> geometry;
    bool anti_alias;
  };
  // A target is the image's bitmap, or a layer opened by SaveLayer.
  struct Target {
    ComPtr<ID2D1RenderTarget> target;
    ComPtr<ID2D1BitmapRenderTarget> layer;
    bool drawing = false;
    bool cleared = false;  // a layer starts transparent
    size_t pushed = 0;     // clips pushed on it since BeginDraw
    size_t clips_at_open = 0;
  };
  struct Saved {
    D2D1::Matrix3x2F transform;
    size_t clips;
    bool layer;
  };

  CanvasBackend() = default;
  using Operations = std::vector<std::function<void(CanvasBackend&)>>;
  // Keeps the operation when recording; the state it changes is tracked either way.
  template <typename Operation>
  void Record(Operation operation);
  void Replay(const Operations& operations, Offset offset);
  void PushClip(ID2D1RenderTarget* target, const Clip& clip);
  // The top target, drawing, with every clip pushed and the current transform set.
  ID2D1RenderTarget* Begin();
  void Reload(ID2D1RenderTarget* target);
  void PopClips(Target& target, size_t keep);
  void End(Target& target);
  void Draw(ID2D1Geometry* geometry, const Paint& paint);
  // What a shape drawn with the current transform covers, for a recording's bounds.
  void AddBounds(ID2D1Geometry* geometry, const Paint& paint);
  void AddBounds(const D2D1_RECT_F& rect);

  ImageBackend* image_ = nullptr;
  ComPtr<IWICBitmap> bitmap_;
  uint64_t bitmap_version_ = UINT64_MAX;  // none loaded yet
  std::vector<Target> targets_;
  std::vector<Clip> clips_;
  std::vector<Saved> saves_;
  D2D1::Matrix3x2F transform_ = D2D1::Matrix3x2F::Identity();
  PictureBackend* recording_ = nullptr;
  Size logical_size_;
};

class FontsBackend {
 public:
  static std::unique_ptr<FontsBackend> Load(const std::vector<std::filesystem::path>& files,
                                            const std::string& desktop_family, std::string& interface_family);

  // The collection that holds `family` and the name to ask it for: the bundled faces, or the system's for
  // the desktop family; a family neither has falls back to Inter.
  IDWriteFontCollection* CollectionFor(const std::string& family, std::wstring& name) const;

 private:
  ComPtr<IDWriteFontCollection> bundled_;
  ComPtr<IDWriteFontCollection> system_;
  std::string desktop_family_;
};

}  // namespace engine

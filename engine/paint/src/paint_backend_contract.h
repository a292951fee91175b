#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"
#include "engine/picture.h"
#include "paint_backend.h"

// What the shared files of the paint layer ask of a backend, checked here against the backend the build
// chose. Only calls from the shared files belong here: a backend's own files reach into each other freely,
// and a missing operation should be named here rather than left to the linker.
namespace engine {

// The shared image checks sizes and bounds; the backend holds the pixels in the layout engine/image.h
// promises. Create and ReadPng return null for what the backend cannot make or read. MarkDirty tells the
// backend that rows were written behind its back, before anything is drawn on them again.
template <typename T>
concept ImageBackendContract = requires(T& image, const T& pixels, const std::filesystem::path& file, int n) {
  { T::Create(n, n) } -> std::same_as<std::unique_ptr<T>>;
  { T::ReadPng(file) } -> std::same_as<std::unique_ptr<T>>;
  { pixels.WritePng(file) } -> std::same_as<bool>;
  { pixels.Width() } -> std::same_as<int>;
  { pixels.Height() } -> std::same_as<int>;
  { pixels.Stride() } -> std::same_as<int>;
  { pixels.Row(n) } -> std::same_as<const uint32_t*>;
  image.MarkDirty();
};

// The canvas keeps the save stack and the layer opacities itself, turns rounded rectangles and lines into
// paths and skips empty pictures, so a backend draws only rectangles, paths and pictures with something in
// them. Restore closes a Save and RestoreLayer a SaveLayer, always the one opened last.
template <typename T>
concept CanvasBackendContract = requires(T& canvas, Image& image, double value, Offset offset, const Rect& rect,
                                         const Path& path, const Paint& paint, Color color, const Picture& picture) {
  { T::ForImage(image, value) } -> std::same_as<std::unique_ptr<T>>;
  canvas.Save();
  canvas.SaveLayer();
  canvas.Restore();
  canvas.RestoreLayer(value);
  canvas.Translate(offset);
  canvas.Scale(value, value);
  canvas.ClipRect(rect);
  canvas.ClipPath(path);
  canvas.Clear(color);
  canvas.DrawRect(rect, paint);
  canvas.DrawPath(path, paint);
  canvas.DrawPicture(picture, offset);
};

// Finding the font files is shared, loading them is the backend's. Load returns null when no file loads and
// may set the interface family to the desktop's when the system has it.
template <typename T>
concept FontsBackendContract = requires(const std::vector<std::filesystem::path>& files, const std::string& family,
                                        std::string& interface_family) {
  { T::Load(files, family, interface_family) } -> std::same_as<std::unique_ptr<T>>;
};

// Pictures and text layouts have no shared half: each backend records pictures and lays out text in its own
// files, so the shared files ask nothing of PictureBackend or TextLayoutBackend.
static_assert(ImageBackendContract<ImageBackend>, "ImageBackend lacks an operation the shared image calls");
static_assert(CanvasBackendContract<CanvasBackend>, "CanvasBackend lacks an operation the shared canvas calls");
static_assert(FontsBackendContract<FontsBackend>, "FontsBackend lacks an operation the shared fonts call");

}  // namespace engine

/*
 * Draws on an image through a Direct2D bitmap target, or records the calls as closures that a
 * later canvas replays. Transform, clips and saves are tracked here first, and Begin brings the
 * top target up to date with them just before a draw. The first draw also starts the target, and
 * WriteBack ends it and copies the pixels to the image, whose version shows whether the bitmap
 * must be reloaded. Layers are further targets stacked on the first, which RestoreLayer draws onto
 * the one below.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/picture.h"
#include "paint_backend.h"

namespace engine {
namespace {

// Cairo's default, which the pictures were drawn with.
constexpr float kMiterLimit = 10.0f;

// Direct2D takes colours with straight alpha and premultiplies them itself, so the channels are
// not multiplied here, although the target's pixels are premultiplied.
D2D1_COLOR_F ToD2D(Color color) {
  return D2D1::ColorF(color.Red() / 255.0f, color.Green() / 255.0f, color.Blue() / 255.0f,
                      static_cast<float>(color.Alpha()));
}

D2D1_RECT_F ToD2D(const Rect& rect) {
  return D2D1::RectF(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.Right()),
                     static_cast<float>(rect.Bottom()));
}

D2D1_POINT_2F ToD2D(Point p) { return D2D1::Point2F(static_cast<float>(p.x), static_cast<float>(p.y)); }

D2D1_CAP_STYLE ToD2D(StrokeCap cap) {
  switch (cap) {
    case StrokeCap::kButt:
      return D2D1_CAP_STYLE_FLAT;
    case StrokeCap::kRound:
      return D2D1_CAP_STYLE_ROUND;
    case StrokeCap::kSquare:
      return D2D1_CAP_STYLE_SQUARE;
  }
  return D2D1_CAP_STYLE_FLAT;
}

// Cairo's miter turns into a bevel past the limit, which is Direct2D's MITER_OR_BEVEL.
D2D1_LINE_JOIN ToD2D(StrokeJoin join) {
  switch (join) {
    case StrokeJoin::kMiter:
      return D2D1_LINE_JOIN_MITER_OR_BEVEL;
    case StrokeJoin::kRound:
      return D2D1_LINE_JOIN_ROUND;
    case StrokeJoin::kBevel:
      return D2D1_LINE_JOIN_BEVEL;
  }
  return D2D1_LINE_JOIN_MITER_OR_BEVEL;
}

// Replays the path's commands into a geometry sink. The result is null when Direct2D cannot
// create, open or close the geometry, and Draw then draws nothing.
ComPtr<ID2D1Geometry> Geometry(const Path& path) {
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  if (FAILED(GetFactories().d2d->CreatePathGeometry(geometry.GetAddressOf())) ||
      FAILED(geometry->Open(sink.GetAddressOf()))) {
    return nullptr;
  }
  // Direct2D's default is the alternate rule; winding is cairo's default, so overlapping figures
  // of the same direction stay filled.
  sink->SetFillMode(D2D1_FILL_MODE_WINDING);
  bool open = false;
  for (const PathCommand& c : path.Commands()) {
    const auto& p = c.points;
    switch (c.verb) {
      case PathVerb::kMove:
        // A sink holds one open figure at a time, so a move without a close before it must end the
        // previous figure. Its ends stay unjoined when stroked, while a fill still treats it as
        // closed.
        if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
        sink->BeginFigure(ToD2D(p[0]), D2D1_FIGURE_BEGIN_FILLED);
        open = true;
        break;
      case PathVerb::kLine:
        sink->AddLine(ToD2D(p[0]));
        break;
      case PathVerb::kCubic:
        sink->AddBezier(D2D1::BezierSegment(ToD2D(p[0]), ToD2D(p[1]), ToD2D(p[2])));
        break;
      case PathVerb::kClose:
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        open = false;
        break;
    }
  }
  if (open) sink->EndFigure(D2D1_FIGURE_END_OPEN);
  // The sink's drawing calls return no result, so an error in one of them first shows here.
  if (FAILED(sink->Close())) return nullptr;
  return geometry;
}

ComPtr<ID2D1StrokeStyle> StrokeStyle(const Paint& paint) {
  ComPtr<ID2D1StrokeStyle> style;
  const D2D1_CAP_STYLE cap = ToD2D(paint.cap);
  GetFactories().d2d->CreateStrokeStyle(
      D2D1::StrokeStyleProperties(cap, cap, cap, ToD2D(paint.join), kMiterLimit, D2D1_DASH_STYLE_SOLID, 0.0f), nullptr,
      0, style.GetAddressOf());
  return style;
}

// Takes the box around all four corners, since a rotation or negative scale can swap sides: (0, 0,
// 10, 5) scaled by -1 in x becomes (-10, 0, 0, 5).
D2D1_RECT_F Transformed(const D2D1_RECT_F& rect, const D2D1::Matrix3x2F& m) {
  const D2D1_POINT_2F corners[] = {m.TransformPoint({rect.left, rect.top}), m.TransformPoint({rect.right, rect.top}),
                                   m.TransformPoint({rect.left, rect.bottom}),
                                   m.TransformPoint({rect.right, rect.bottom})};
  D2D1_RECT_F out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const D2D1_POINT_2F& p : corners) {
    out = {std::min(out.left, p.x), std::min(out.top, p.y), std::max(out.right, p.x), std::max(out.bottom, p.y)};
  }
  return out;
}

// Anti-aliased edges reach half a pixel past the shape.
D2D1_RECT_F Inflated(const D2D1_RECT_F& r) { return {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}; }

}  // namespace

std::unique_ptr<CanvasBackend> CanvasBackend::ForImage(Image& image, double device_pixel_ratio) {
  std::unique_ptr<CanvasBackend> canvas(new CanvasBackend);
  const Factories& factories = GetFactories();
  ImageBackend& pixels = image.Backend();
  canvas->image_ = &pixels;
  // The ratio is the base of all later transforms, so logical coordinates come out in bitmap
  // pixels; the 96 DPI given below makes one Direct2D unit one pixel.
  canvas->transform_ =
      D2D1::Matrix3x2F::Scale(static_cast<float>(device_pixel_ratio), static_cast<float>(device_pixel_ratio));
  // A bitmap target, never a window's: the frame is copied out, and Wine draws a window target black.
  ComPtr<ID2D1RenderTarget> target;
  const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      96.0f, 96.0f);
  // If a step fails, targets_ stays empty, and Begin returns null for that.
  if (factories.wic && factories.d2d &&
      SUCCEEDED(factories.wic->CreateBitmap(static_cast<UINT>(pixels.Width()), static_cast<UINT>(pixels.Height()),
                                            GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                            canvas->bitmap_.GetAddressOf())) &&
      SUCCEEDED(factories.d2d->CreateWicBitmapRenderTarget(canvas->bitmap_.Get(), properties, target.GetAddressOf()))) {
    // ClearType blends each colour channel separately and needs an opaque background, which a
    // bitmap with alpha may not have.
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    canvas->targets_.push_back({target});
  }
  return canvas;
}

std::unique_ptr<CanvasBackend> CanvasBackend::ForRecording(PictureBackend& picture, Size logical_size) {
  std::unique_ptr<CanvasBackend> canvas(new CanvasBackend);
  canvas->recording_ = &picture;
  canvas->logical_size_ = logical_size;
  return canvas;
}

CanvasBackend::~CanvasBackend() {
  // Layers still open are ended and dropped without being drawn onto the target below. The bottom
  // target stays, because WriteBack takes the image's pixels from it.
  while (targets_.size() > 1) {
    End(targets_.back());
    targets_.pop_back();
  }
  WriteBack();
  if (image_) image_->ForgetCanvas(this);
}

// The closure receives the canvas to act on as its argument and holds nothing of this one, so it
// can run on another canvas after this one is gone.
template <typename Operation>
void CanvasBackend::Record(Operation operation) {
  if (recording_) recording_->operations.emplace_back(std::move(operation));
}

// Readies the top target for one draw and returns it, or null when there is none, as in a
// recording. Call it after the state changes and before each draw: clips and transform reach the
// target only here.
ID2D1RenderTarget* CanvasBackend::Begin() {
  if (targets_.empty()) return nullptr;
  Target& top = targets_.back();
  ID2D1RenderTarget* target = top.target.Get();
  if (!top.drawing) {
    // Only the bottom target stands for the image's own pixels, so a layer does not register.
    // WriteBack and the destructor take the registration back.
    if (targets_.size() == 1) image_->SetPendingCanvas(this);
    target->BeginDraw();
    // Reload draws, so it has to follow BeginDraw. It also comes before the clips are pushed,
    // which would otherwise cut off part of the image.
    if (targets_.size() == 1 && bitmap_version_ != image_->Version()) Reload(target);
    top.drawing = true;
    top.pushed = 0;
    // A layer is cleared once, at its first draw, so that it starts transparent. RestoreLayer
    // reads the flag to learn whether the layer was used at all.
    if (top.layer && !top.cleared) {
      target->Clear(D2D1::ColorF(0, 0, 0, 0));
      top.cleared = true;
    }
  }
  // Only the missing clips are pushed: with three in the list and one on the target, the last two.
  // A new layer starts from none and so gets the outer clips as well. PushClip changes the
  // transform, so the current one is set after the loop.
  for (; top.pushed < clips_.size(); ++top.pushed) PushClip(target, clips_[top.pushed]);
  target->SetTransform(transform_);
  return target;
}

// The target keeps its own copy of the pixels (Wine's in a texture, read back only at EndDraw), so the
// image's pixels are drawn into it rather than written into the bitmap under it.
void CanvasBackend::Reload(ID2D1RenderTarget* target) {
  ComPtr<ID2D1Bitmap> pixels;
  const D2D1_BITMAP_PROPERTIES properties = D2D1::BitmapProperties(
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
  const D2D1_SIZE_U size = D2D1::SizeU(static_cast<UINT32>(image_->Width()), static_cast<UINT32>(image_->Height()));
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  // DrawBitmap blends over what is there; over transparent black the image's pixels come out
  // unchanged, translucent ones included.
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  if (SUCCEEDED(target->CreateBitmap(size, image_->Pixels(), static_cast<UINT32>(image_->Stride()), properties,
                                     pixels.GetAddressOf()))) {
    target->DrawBitmap(pixels.Get(), D2D1::RectF(0, 0, static_cast<float>(size.width), static_cast<float>(size.height)),
                       1.0f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
  }
  bitmap_version_ = image_->Version();
}

void CanvasBackend::PushClip(ID2D1RenderTarget* target, const Clip& clip) {
  // A clip keeps the transform it was added under, so later calls to Translate or Scale do not
  // move it.
  target->SetTransform(clip.transform);
  const D2D1_ANTIALIAS_MODE mode = clip.anti_alias ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE : D2D1_ANTIALIAS_MODE_ALIASED;
  if (!clip.geometry) {
    target->PushAxisAlignedClip(clip.rect, mode);
    return;
  }
  // An axis-aligned clip takes only a rectangle; other shapes need a layer with the geometry as
  // its mask. The infinite bounds leave the limiting to the mask.
  ComPtr<ID2D1Layer> layer;
  target->CreateLayer(nullptr, layer.GetAddressOf());
  target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), clip.geometry.Get(), mode), layer.Get());
}

// Takes clips off the target, last one first, until keep remain. Direct2D wants pushes and pops
// nested and has a separate pop for each kind, which is looked up in clips_.
void CanvasBackend::PopClips(Target& target, size_t keep) {
  if (!target.drawing) return;
  while (target.pushed > keep) {
    --target.pushed;
    if (clips_[target.pushed].geometry) {
      target.target->PopLayer();
    } else {
      target.target->PopAxisAlignedClip();
    }
  }
}

void CanvasBackend::End(Target& target) {
  if (!target.drawing) return;
  // Each push must have its pop before EndDraw. clips_ itself is left alone, so the next Begin can
  // push the same clips again.
  PopClips(target, 0);
  target.target->EndDraw();
  target.drawing = false;
}

// Does nothing if the bottom target has not been started since the last time. CopyPixels must wait
// for End, as the drawing is sure to be in the bitmap only after EndDraw.
void CanvasBackend::WriteBack() {
  if (targets_.empty() || !targets_.front().drawing) return;
  End(targets_.front());
  const UINT stride = static_cast<UINT>(image_->Stride());
  bitmap_->CopyPixels(nullptr, stride, stride * static_cast<UINT>(image_->Height()),
                      reinterpret_cast<BYTE*>(image_->Pixels()));
  image_->ForgetCanvas(this);
  image_->MarkDirty();
  // Read after MarkDirty, so that the next Begin does not take this canvas's own write for a
  // change from outside and reload it.
  bitmap_version_ = image_->Version();
}

void CanvasBackend::Save() {
  Record([](CanvasBackend& c) { c.Save(); });
  // Clips are only appended between a save and its restore, so their count is enough to bring the
  // list back.
  saves_.push_back({transform_, clips_.size(), false});
}

// A layer is a bitmap target of the same size, drawn onto the one below at Restore.
void CanvasBackend::SaveLayer() {
  Record([](CanvasBackend& c) { c.SaveLayer(); });
  saves_.push_back({transform_, clips_.size(), true});
  if (targets_.empty()) return;
  ComPtr<ID2D1BitmapRenderTarget> layer;
  if (FAILED(targets_.back().target->CreateCompatibleRenderTarget(layer.GetAddressOf()))) return;
  Target added;
  added.target = layer;
  added.layer = layer;
  // RestoreLayer compares this count with the one in the save before it takes the top target as
  // that save's layer.
  added.clips_at_open = clips_.size();
  targets_.push_back(std::move(added));
}

void CanvasBackend::Restore() {
  Record([](CanvasBackend& c) { c.Restore(); });
  if (saves_.empty()) return;
  const Saved saved = saves_.back();
  saves_.pop_back();
  // Has to come before the resize, because PopClips still reads the kinds of the clips being
  // dropped.
  if (!targets_.empty()) PopClips(targets_.back(), saved.clips);
  clips_.resize(saved.clips);
  transform_ = saved.transform;
}

void CanvasBackend::RestoreLayer(double opacity) {
  Record([opacity](CanvasBackend& c) { c.RestoreLayer(opacity); });
  if (saves_.empty()) return;
  const Saved saved = saves_.back();
  saves_.pop_back();
  Target layer;
  // The layer leaves the stack before it is drawn, so that the Begin further down returns the
  // target beneath it. The size check keeps the bottom target from being taken for a layer.
  if (targets_.size() > 1 && targets_.back().clips_at_open == saved.clips) {
    layer = std::move(targets_.back());
    targets_.pop_back();
    End(layer);
  }
  clips_.resize(saved.clips);
  transform_ = saved.transform;
  ComPtr<ID2D1Bitmap> bitmap;
  // A layer that nothing was drawn on was never cleared and has nothing to show, so the target
  // below is not even started.
  if (!layer.cleared || FAILED(layer.layer->GetBitmap(bitmap.GetAddressOf()))) return;
  ID2D1RenderTarget* target = Begin();
  if (!target) return;
  const D2D1_SIZE_F size = bitmap->GetSize();
  // The layer's pixels already carry the transform. Applying it again at ratio 2 would draw the
  // layer at twice its size.
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->DrawBitmap(bitmap.Get(), D2D1::RectF(0, 0, size.width, size.height), static_cast<float>(opacity),
                     D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR, nullptr);
}

void CanvasBackend::Translate(Offset offset) {
  Record([offset](CanvasBackend& c) { c.Translate(offset); });
  // Direct2D multiplies row vectors, so the matrix on the left acts first: when transform_ scales
  // by 2, a translation by 10 moves later drawing by 20 pixels.
  transform_ = D2D1::Matrix3x2F::Translation(static_cast<float>(offset.dx), static_cast<float>(offset.dy)) * transform_;
}

void CanvasBackend::Scale(double sx, double sy) {
  Record([sx, sy](CanvasBackend& c) { c.Scale(sx, sy); });
  transform_ = D2D1::Matrix3x2F::Scale(static_cast<float>(sx), static_cast<float>(sy)) * transform_;
}

void CanvasBackend::ClipRect(const Rect& rect) {
  Record([rect](CanvasBackend& c) { c.ClipRect(rect); });
  clips_.push_back({transform_, ToD2D(rect), nullptr, true});
}

void CanvasBackend::ClipPath(const Path& path) {
  // The path is captured by value because the caller's may be a local, as it is in
  // Canvas::ClipRRect.
  Record([path](CanvasBackend& c) { c.ClipPath(path); });
  clips_.push_back({transform_, {}, Geometry(path), true});
}

// Direct2D's Clear replaces the pixels within the clip, as cairo's SOURCE operator does.
void CanvasBackend::Clear(Color color) {
  Record([color](CanvasBackend& c) { c.Clear(color); });
  // A clear has no shape to measure, so a recording counts its whole logical area as covered.
  if (recording_) {
    AddBounds(D2D1::RectF(0, 0, static_cast<float>(logical_size_.width), static_cast<float>(logical_size_.height)));
  }
  if (ID2D1RenderTarget* target = Begin()) target->Clear(ToD2D(color));
}

void CanvasBackend::DrawRect(const Rect& rect, const Paint& paint) {
  Record([rect, paint](CanvasBackend& c) { c.DrawRect(rect, paint); });
  // Made a geometry so that rectangles share the fill, stroke and bounds code with paths.
  ComPtr<ID2D1RectangleGeometry> geometry;
  GetFactories().d2d->CreateRectangleGeometry(ToD2D(rect), geometry.GetAddressOf());
  Draw(geometry.Get(), paint);
}

void CanvasBackend::DrawPath(const Path& path, const Paint& paint) {
  Record([path, paint](CanvasBackend& c) { c.DrawPath(path, paint); });
  Draw(Geometry(path).Get(), paint);
}

void CanvasBackend::Draw(ID2D1Geometry* geometry, const Paint& paint) {
  if (!geometry) return;
  if (recording_) AddBounds(geometry, paint);
  ID2D1RenderTarget* target = Begin();
  if (!target) return;
  ComPtr<ID2D1SolidColorBrush> brush;
  if (FAILED(target->CreateSolidColorBrush(ToD2D(paint.color), brush.GetAddressOf()))) return;
  target->SetAntialiasMode(paint.anti_alias ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE : D2D1_ANTIALIAS_MODE_ALIASED);
  if (paint.style == PaintStyle::kStroke) {
    target->DrawGeometry(geometry, brush.Get(), static_cast<float>(paint.stroke_width), StrokeStyle(paint).Get());
  } else {
    target->FillGeometry(geometry, brush.Get());
  }
  // The mode belongs to the target and would carry over to later draws that do not set it.
  target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
}

void CanvasBackend::AddBounds(ID2D1Geometry* geometry, const Paint& paint) {
  D2D1_RECT_F bounds{};
  const bool stroke = paint.style == PaintStyle::kStroke;
  if (stroke && SUCCEEDED(geometry->GetWidenedBounds(static_cast<float>(paint.stroke_width), StrokeStyle(paint).Get(),
                                                     &transform_, &bounds))) {
    recording_->AddBounds(Inflated(bounds));
    return;
  }
  if (FAILED(geometry->GetBounds(&transform_, &bounds))) return;
  // Without the widened bounds (Wine has none), a stroke reaches at most its width beyond the outline
  // (half for the pen, as much again for square caps and joins), at the transform's largest scale.
  if (stroke) {
    // The lengths of the matrix rows are the scales along x and y. With Scale(2, 3) the larger is
    // 3, so a stroke 4 wide reaches 12.
    const float scale =
        std::max(std::hypot(transform_._11, transform_._12), std::hypot(transform_._21, transform_._22));
    const float reach = static_cast<float>(paint.stroke_width) * scale;
    bounds = D2D1::RectF(bounds.left - reach, bounds.top - reach, bounds.right + reach, bounds.bottom + reach);
  }
  recording_->AddBounds(Inflated(bounds));
}

void CanvasBackend::AddBounds(const D2D1_RECT_F& rect) {
  recording_->AddBounds(Inflated(Transformed(rect, transform_)));
}

void CanvasBackend::DrawPicture(const Picture& picture, Offset offset) {
  const PictureBackend& recorded = picture.Backend();
  // The operations are copied into the closure, so the outer recording does not need the inner
  // picture to stay alive.
  Record([operations = recorded.operations, offset](CanvasBackend& c) { c.Replay(operations, offset); });
  if (recording_) AddBounds(ToD2D(picture.Bounds().Translated(offset)));
  if (!targets_.empty()) Replay(recorded.operations, offset);
}

// Saves the recording left open are closed, so the target's state is as it was.
void CanvasBackend::Replay(const Operations& operations, Offset offset) {
  // On a recording canvas each operation would record itself again.
  if (recording_) return;
  const size_t depth = saves_.size();
  Save();
  Translate(offset);
  for (const auto& operation : operations) operation(*this);
  // With two saves on entry, the Save above makes three; a recording that leaves one open makes
  // four, and the loop closes both. Layers left open are drawn at full opacity.
  while (saves_.size() > depth) {
    if (saves_.back().layer) {
      RestoreLayer(1.0);
    } else {
      Restore();
    }
  }
}

void CanvasBackend::DrawText(const ComPtr<IDWriteTextLayout>& layout, const std::vector<ColouredRange>& colours,
                             Point origin, const D2D1_RECT_F& box) {
  Record([layout, colours, origin, box](CanvasBackend& c) { c.DrawText(layout, colours, origin, box); });
  // The box is not shifted by origin here, so it must already be in the canvas's coordinates.
  if (recording_) AddBounds(box);
  ID2D1RenderTarget* target = Begin();
  if (!target) return;
  std::vector<ComPtr<ID2D1SolidColorBrush>> brushes;
  for (const ColouredRange& coloured : colours) {
    ComPtr<ID2D1SolidColorBrush> brush;
    if (FAILED(target->CreateSolidColorBrush(ToD2D(coloured.color), brush.GetAddressOf()))) return;
    // The effect is kept in the layout and overrides the default brush for its range. Text outside
    // the ranges gets the first brush, passed as the default below.
    layout->SetDrawingEffect(brush.Get(), coloured.range);
    brushes.push_back(std::move(brush));
  }
  if (!brushes.empty()) target->DrawTextLayout(ToD2D(origin), layout.Get(), brushes.front().Get());
  // The brushes belong to this target; the layout may be drawn on another.
  for (const ColouredRange& coloured : colours) layout->SetDrawingEffect(nullptr, coloured.range);
}

}  // namespace engine

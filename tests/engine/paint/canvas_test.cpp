/*
 * Draws small shapes on images a few pixels wide and compares single pixels with values worked out
 * by hand. Colours go in as straight ARGB and pixels are read back premultiplied, so a
 * half-transparent white is expected as 0x80808080. Most shapes have edges on whole pixels, which
 * keeps anti-aliasing out of the exact comparisons; where an edge does cut a pixel, only its alpha
 * range is checked. Later tests replay recorded pictures beside direct drawing and send images
 * through PNG files. Tests that need a path clip or stroke styles skip themselves when the backend
 * reports a gap.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "backend_expectations.h"
#include "engine/canvas.h"
#include "engine/color.h"
#include "engine/image.h"
#include "engine/picture.h"

namespace engine {
namespace {

constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Dereferences the result of Create unchecked, so both sizes must be positive: Create gives
// nothing for 0 or a negative size.
Image Blank(int width, int height) { return *Image::Create(width, height); }

Paint Fill(uint32_t argb) { return Paint{.color = Color(argb)}; }

uint8_t AlphaAt(const Image& image, int x, int y) { return static_cast<uint8_t>(image.PixelAt(x, y) >> 24); }

// Half opacity is 0.5 * 255 = 127.5, stored rounded up as 0x80. In the other direction 0x33 is 51,
// and 51 / 255 is exactly the 0.2 expected at the end.
TEST(ColorTest, OpacityReplacesAlphaAndIsClamped) {
  const Color accent(0x40E08A5F);
  EXPECT_EQ(accent.WithOpacity(1.0).Argb(), 0xFFE08A5Fu);
  EXPECT_EQ(accent.WithOpacity(0.5).Argb(), 0x80E08A5Fu);
  EXPECT_EQ(accent.WithOpacity(0.5).WithOpacity(0.5).Argb(), 0x80E08A5Fu);  // replaces, not multiplies
  EXPECT_EQ(accent.WithOpacity(-1.0).Alpha(), 0.0);
  EXPECT_EQ(accent.WithOpacity(3.0).Alpha(), 1.0);
  EXPECT_DOUBLE_EQ(Color(0x33000000).Alpha(), 0.2);
}

TEST(CanvasTest, FractionalAlphaBlendsSourceOver) {
  struct Case {
    const char* name;
    uint32_t background;        // straight
    uint32_t background_pixel;  // premultiplied, as stored
    Color color;
    uint32_t expected;
  };
  // Each channel is source + background * (1 - source alpha), premultiplied. In the last case 0.25
  // becomes alpha 64, so red is 64 (0x40), blue is 128 * 191 / 255 = 96 (0x60) and alpha is 64 +
  // 96 = 160 (0xA0).
  const Case cases[] = {
      {"over opaque", 0xFF204060, 0xFF204060, Color(0xFFE08A5E).WithOpacity(0.5), 0xFF80655F},
      {"over transparent", kTransparent, kTransparent, Color(kWhite).WithOpacity(0.5), 0x80808080},
      {"over translucent", 0x800000FF, 0x80000080, Color(0xFFFF0000).WithOpacity(0.25), 0xA0400060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = Blank(4, 4);
    Canvas canvas(image);
    canvas.Clear(Color(c.background));
    // Covers x and y from 1 up to 3, that is pixels 1 and 2. The pixels at x = 0 and x = 3 lie
    // just outside and must keep the background.
    canvas.DrawRect({1, 1, 2, 2}, Paint{.color = c.color});
    EXPECT_EQ(image.PixelAt(1, 1), c.expected);
    EXPECT_EQ(image.PixelAt(2, 2), c.expected);
    EXPECT_EQ(image.PixelAt(0, 1), c.background_pixel);
    EXPECT_EQ(image.PixelAt(3, 2), c.background_pixel);
  }
}

TEST(CanvasTest, RoundedClipCutsTheCorners) {
  if (const char* gap = Backend().path_clip_gap) GTEST_SKIP() << gap;
  Image image = Blank(10, 10);
  Canvas canvas(image);
  canvas.ClipRRect({{0, 0, 10, 10}, 4});
  canvas.DrawRect({0, 0, 10, 10}, Fill(kWhite));
  // The top left arc is centred on (4, 4) with radius 4. The nearest point of pixel (0, 0) is its
  // corner (1, 1), about 4.24 away, so the whole pixel is cut; the other corners mirror it.
  for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}}) EXPECT_EQ(image.PixelAt(x, y), kTransparent);
  for (auto [x, y] : {std::pair{4, 0}, {5, 0}, {0, 5}, {5, 5}, {9, 4}}) EXPECT_EQ(image.PixelAt(x, y), kWhite);
  // The arc runs through this corner pixel, so it is partly covered.
  EXPECT_GT(AlphaAt(image, 1, 1), 0);
  EXPECT_LT(AlphaAt(image, 1, 1), 255);
}

// Two opaque shapes in a half-transparent group: where they overlap only the top one shows,
// at half strength, instead of the top one blended over the bottom one.
TEST(CanvasTest, GroupOpacityBlendsTheGroupAsAWhole) {
  Image image = Blank(6, 1);
  Canvas canvas(image);
  {
    // Scoped in its own block because the group is blended into the image when the layer is
    // destroyed.
    CanvasLayer layer(canvas, 0.5);
    EXPECT_TRUE(layer.IsOpen());
    canvas.DrawRect({0, 0, 4, 1}, Fill(0xFFFF0000));
    canvas.DrawRect({2, 0, 4, 1}, Fill(0xFF0000FF));
    EXPECT_EQ(image.PixelAt(0, 0), kTransparent);  // nothing reaches the image before the layer closes
  }
  EXPECT_EQ(canvas.SaveCount(), 0u);
  EXPECT_EQ(image.PixelAt(0, 0), 0x80800000u);
  // Had the two shapes been blended one after the other at half strength, red would shine through
  // here and the pixel would be 0xC0400080.
  EXPECT_EQ(image.PixelAt(2, 0), 0x80000080u);
  EXPECT_EQ(image.PixelAt(5, 0), 0x80000080u);
}

TEST(CanvasTest, OpaqueGroupOpensNoLayer) {
  Image image = Blank(1, 1);
  Canvas canvas(image);
  // Full opacity changes nothing about a group, so no layer is opened and the drawing below
  // reaches the image while this object is still alive.
  CanvasLayer layer(canvas, 1.0);
  EXPECT_FALSE(layer.IsOpen());
  EXPECT_EQ(canvas.SaveCount(), 0u);
  canvas.DrawRect({0, 0, 1, 1}, Fill(kWhite));
  EXPECT_EQ(image.PixelAt(0, 0), kWhite);
}

TEST(CanvasTest, DrawsInLogicalPixelsAtTheDevicePixelRatio) {
  struct Case {
    double ratio;
    int size;
    Rect rect;
    int first, last;  // physical pixels covered on each axis
  };
  // The rects are chosen so that their scaled edges fall on whole pixels. At ratio 1.5, a rect
  // from 2 to 4 covers 3 to 6 physically, which is pixels 3 to 5.
  const Case cases[] = {
      {1.0, 6, {1, 1, 2, 2}, 1, 2},
      {2.0, 8, {1, 1, 2, 2}, 2, 5},
      {1.5, 9, {2, 2, 2, 2}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    Image image = Blank(c.size, c.size);
    Canvas canvas(image, c.ratio);
    EXPECT_DOUBLE_EQ(canvas.LogicalSize().width, c.size / c.ratio);
    canvas.DrawRect(c.rect, Fill(kWhite));
    // Walking the diagonal checks the scaling of both axes at once.
    for (int i = 0; i < c.size; ++i) {
      const bool inside = i >= c.first && i <= c.last;
      EXPECT_EQ(image.PixelAt(i, i), inside ? kWhite : kTransparent) << i;
    }
  }
}

TEST(CanvasTest, LineCapsExtendPastTheEnds) {
  struct Case {
    StrokeCap cap;
    int min_alpha, max_alpha;  // just past the start of the line
  };
  if (const char* gap = Backend().stroke_style_gap) GTEST_SKIP() << gap;
  const Case cases[] = {{StrokeCap::kButt, 0, 0}, {StrokeCap::kRound, 1, 254}, {StrokeCap::kSquare, 255, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cap));
    Image image = Blank(12, 4);
    Canvas canvas(image);
    // The stroke covers y from 1 to 3 and starts at x = 3. A cap reaches at most half the width, 1
    // pixel, further: square fills pixel (2, 1), round covers part of it, butt leaves it empty,
    // and x = 1 is out of reach for all three.
    canvas.DrawLine({3, 2}, {9, 2}, Paint{.color = Color(kWhite), .stroke_width = 2, .cap = c.cap});
    EXPECT_EQ(image.PixelAt(5, 1), kWhite);
    EXPECT_EQ(image.PixelAt(5, 0), kTransparent);
    EXPECT_GE(AlphaAt(image, 2, 1), c.min_alpha);
    EXPECT_LE(AlphaAt(image, 2, 1), c.max_alpha);
    EXPECT_EQ(AlphaAt(image, 9, 2), AlphaAt(image, 2, 1));  // both ends alike
    EXPECT_EQ(image.PixelAt(1, 1), kTransparent);
  }
}

TEST(CanvasTest, StrokedRectStraddlesItsEdges) {
  Image image = Blank(6, 6);
  Canvas canvas(image);
  // Half of the pen's width falls on each side of the outline. The left edge at x = 1 is painted
  // from 0 to 2, so pixel 2 is the first one inside that stays empty.
  canvas.DrawRect({1, 1, 4, 4}, Paint{.color = Color(kWhite), .style = PaintStyle::kStroke, .stroke_width = 2});
  EXPECT_EQ(image.PixelAt(0, 0), kWhite);
  EXPECT_EQ(image.PixelAt(1, 3), kWhite);
  EXPECT_EQ(image.PixelAt(2, 2), kTransparent);
}

TEST(CanvasTest, RestoreUndoesTransformAndClip) {
  Image image = Blank(4, 1);
  Canvas canvas(image);
  {
    CanvasSave save(canvas);
    canvas.Translate({2, 0});
    // The clip is given in translated coordinates, so it lets through x from 2 to 3 of the image.
    canvas.ClipRect({0, 0, 1, 1});
    canvas.DrawRect({0, 0, 2, 1}, Fill(kWhite));  // clipped to x = 2
  }
  canvas.Restore();  // unbalanced: ignored
  // Lands at x = 0 only if the translation is gone, and shows only if the clip is gone as well.
  canvas.DrawRect({0, 0, 1, 1}, Fill(0xFF00FF00));
  EXPECT_EQ(image.PixelAt(0, 0), 0xFF00FF00u);
  EXPECT_EQ(image.PixelAt(1, 0), kTransparent);
  EXPECT_EQ(image.PixelAt(2, 0), kWhite);
  EXPECT_EQ(image.PixelAt(3, 0), kTransparent);
}

TEST(CanvasTest, WithoutAntiAliasingEdgesAreHard) {
  Image image = Blank(4, 1);
  Canvas canvas(image);
  // Runs from 0.6 to 2.6, so anti-aliasing would leave pixels 0 and 2 partly covered. Which way
  // each edge snaps is left open; only partial alpha is refused.
  canvas.DrawRect({0.6, 0, 2.0, 1}, Paint{.color = Color(kWhite), .anti_alias = false});
  for (int x = 0; x < 4; ++x) EXPECT_TRUE(AlphaAt(image, x, 0) == 0 || AlphaAt(image, x, 0) == 255) << x;
}

// Pixels written straight into the image and drawing before and after them all show.
TEST(CanvasTest, DrawingKeepsPixelsWrittenIntoTheImage) {
  Image image = Blank(3, 1);
  Canvas canvas(image);
  canvas.DrawRect({0, 0, 1, 1}, Fill(kWhite));
  image.MutableRow(0)[1] = 0xFF0000FF;
  // Comes after the direct write and before the next drawing, so that the canvas learns of the
  // changed pixels before it draws again.
  image.MarkDirty();
  canvas.DrawRect({2, 0, 1, 1}, Fill(0xFF00FF00));
  EXPECT_EQ(image.PixelAt(0, 0), kWhite);
  EXPECT_EQ(image.PixelAt(1, 0), 0xFF0000FFu);
  EXPECT_EQ(image.PixelAt(2, 0), 0xFF00FF00u);
}

// A recording is replayed as vectors at the target's scale: the same pixels as drawing straight onto it.
TEST(PictureTest, ReplaysAtTheTargetScaleAsDrawingStraightWould) {
  // The save ends with the lambda, so every canvas it is given comes back with its own transform
  // and clip.
  const auto draw = [](Canvas& canvas) {
    canvas.DrawRect({1, 1, 3, 2}, Fill(kWhite));
    CanvasSave save(canvas);
    canvas.Translate({4, 0});
    canvas.ClipRect({0, 0, 1, 1});
    canvas.DrawRect({0, 0, 2, 2}, Fill(0xFF00FF00));
  };
  PictureRecorder recorder({8, 4}, 2.0);
  EXPECT_EQ(recorder.GetCanvas().DevicePixelRatio(), 2.0);
  draw(recorder.GetCanvas());
  const Picture picture = recorder.Finish();
  const Rect& bounds = picture.Bounds();
  // The drawn parts span x 1 to 5 and y 0 to 3. Larger bounds are accepted, smaller ones would cut
  // the picture.
  EXPECT_TRUE(bounds.left <= 1 && bounds.top <= 0 && bounds.Right() >= 5 && bounds.Bottom() >= 3);

  Image replayed = Blank(20, 8);
  Image direct = Blank(20, 8);
  Canvas on_replayed(replayed, 2.0);
  Canvas on_direct(direct, 2.0);
  // Shifted by 2 logical pixels at ratio 2, the white rect starts at x = (1 + 2) * 2 = 6 and the
  // green one at (4 + 2) * 2 = 12. Its clip ends it at 14, where the unclipped rect would have run
  // on to 16.
  on_replayed.DrawPicture(picture, {2, 0});
  on_direct.Translate({2, 0});
  draw(on_direct);
  EXPECT_EQ(replayed.PixelAt(6, 2), kWhite);
  EXPECT_EQ(replayed.PixelAt(12, 1), 0xFF00FF00u);
  EXPECT_EQ(replayed.PixelAt(14, 1), kTransparent);  // clipped inside the recording
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 20; ++x) EXPECT_EQ(replayed.PixelAt(x, y), direct.PixelAt(x, y)) << x << "," << y;
  }

  PictureRecorder empty({8, 4});
  EXPECT_TRUE(empty.Finish().Bounds().IsEmpty());
}

// A picture of strokes alone is as large as its strokes, the pen's width included: what lies outside a
// picture's bounds is never shown of it.
TEST(PictureTest, BoundsOfStrokesIncludeThePen) {
  PictureRecorder recorder({16, 8});
  Path line;
  line.MoveTo({2, 4});
  line.LineTo({10, 4});
  recorder.GetCanvas().DrawPath(line, Paint{.color = Color(kWhite), .style = PaintStyle::kStroke, .stroke_width = 2});
  // Copied, not bound to a reference, since the Picture returned by Finish is destroyed at the end
  // of this statement.
  const Rect bounds = recorder.Finish().Bounds();
  EXPECT_TRUE(bounds.left <= 2 && bounds.top <= 3 && bounds.Right() >= 10 && bounds.Bottom() >= 5)
      << bounds.left << "," << bounds.top << " " << bounds.width << "x" << bounds.height;
}

class ImageFileTest : public testing::Test {
 protected:
  // Puts the running test's name into the file name, so that tests of this fixture do not
  // overwrite each other's files.
  std::filesystem::path TempFile(const char* suffix) const {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(testing::TempDir()) / (std::string("engine_paint_") + info->name() + suffix);
  }
};

TEST_F(ImageFileTest, PngRoundTripKeepsPixels) {
  Image image = Blank(3, 2);
  Canvas canvas(image);
  canvas.DrawRect({0, 0, 1, 1}, Fill(0xFFE08A5F));
  // Held in the image as premultiplied 0x80800000, whereas PNG stores straight alpha. This pixel
  // therefore checks the conversion both ways, which opaque and empty pixels would not.
  canvas.DrawRect({1, 0, 1, 1}, Fill(0x80FF0000));
  const auto path = TempFile(".png");
  ASSERT_TRUE(image.WritePng(path));
  const std::optional<Image> read = Image::ReadPng(path);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->Width(), 3);
  ASSERT_EQ(read->Height(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(read->PixelAt(x, y), image.PixelAt(x, y)) << x << "," << y;
  }
  std::filesystem::remove(path);
}

// A colour-type 2 PNG (RGB, no alpha channel).
TEST_F(ImageFileTest, OpaquePngIsReadAsOpaqueArgb) {
  const std::optional<Image> read = Image::ReadPng(std::filesystem::path(QT_PAINT_TEST_DATA) / "opaque_red_2x1.png");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->PixelAt(0, 0), 0xFFFF0000u);
  EXPECT_EQ(read->PixelAt(1, 0), 0xFFFF0000u);
}

TEST_F(ImageFileTest, BadInputGivesNothing) {
  EXPECT_FALSE(Image::Create(0, 5));
  EXPECT_FALSE(Image::Create(5, -1));
  EXPECT_FALSE(Image::ReadPng(TempFile(".missing.png")));
  const auto path = TempFile(".png");
  // A valid PNG signature with junk behind it, so looking at the signature alone is not enough.
  // The temporary stream closes at the end of the statement, before the file is read.
  std::ofstream(path) << "\x89PNG\r\n\x1a\n but not really";
  EXPECT_FALSE(Image::ReadPng(path));
  std::filesystem::remove(path);
  // x = 2 is one past the last column; reading outside the image yields 0.
  EXPECT_EQ(Blank(2, 2).PixelAt(2, 0), 0u);
}

}  // namespace
}  // namespace engine

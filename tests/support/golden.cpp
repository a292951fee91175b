/*
 * Compares a rendered image with a stored PNG, or rewrites that PNG when the environment asks for
 * it. A comparison goes from cheap to costly: the golden must load, then the sizes must agree, and
 * only then are pixels compared and counted. Each failing step writes the actual image before
 * reporting, and the last one adds a picture of the differences.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace test_support {
namespace {

bool UpdateRequested() {
  const char* value = std::getenv("QT_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

bool PixelsMatch(uint32_t a, uint32_t b, int tolerance) {
  // Each step takes one 8-bit channel, alpha included. With a tolerance of 2, 0x10 matches 0x12
  // but not 0x13.
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Differing pixels in red over a faint copy of the actual image; same size as actual.
engine::Image DiffImage(const engine::Image& actual, const engine::Image& expected, int tolerance, int* differing) {
  // The caller has checked that the sizes agree; the loops read the expected image at the actual
  // one's coordinates.
  engine::Image diff = *engine::Image::Create(actual.Width(), actual.Height());
  *differing = 0;
  for (int y = 0; y < actual.Height(); ++y) {
    const uint32_t* a = actual.Row(y);
    uint32_t* d = diff.MutableRow(y);
    for (int x = 0; x < actual.Width(); ++x) {
      if (!PixelsMatch(a[x], expected.PixelAt(x, y), tolerance)) {
        d[x] = 0xFFFF0000;
        ++*differing;
      } else {
        // Dividing the sum by 12 instead of 3 gives a quarter of the mean: white becomes 765 / 12
        // = 63, dark enough for the red to stand out.
        const uint32_t gray = (((a[x] >> 16) & 0xFF) + ((a[x] >> 8) & 0xFF) + (a[x] & 0xFF)) / 12;
        d[x] = 0xFF000000 | gray << 16 | gray << 8 | gray;
      }
    }
  }
  diff.MarkDirty();
  return diff;
}

}  // namespace

void ExpectMatchesGolden(const engine::Image& image, std::string_view name, const GoldenFolders& folders,
                         const Tolerance& tolerance) {
  const std::filesystem::path golden = folders.golden / (std::string(name) + ".png");
  if (UpdateRequested()) {
    // An error here needs no report of its own, since the write below then fails the test.
    std::error_code ignored;
    std::filesystem::create_directories(folders.golden, ignored);
    EXPECT_TRUE(image.WritePng(golden)) << "cannot write " << golden;
    return;
  }

  std::filesystem::create_directories(folders.output);
  const std::filesystem::path actual_path = folders.output / (std::string(name) + ".actual.png");
  const std::filesystem::path diff_path = folders.output / (std::string(name) + ".diff.png");
  const std::optional<engine::Image> expected = engine::Image::ReadPng(golden);
  if (!expected) {
    image.WritePng(actual_path);
    ADD_FAILURE() << "no golden " << golden << " (create it with QT_UPDATE_GOLDEN=1); actual: " << actual_path;
    return;
  }
  if (expected->Width() != image.Width() || expected->Height() != image.Height()) {
    image.WritePng(actual_path);
    ADD_FAILURE() << name << ": size " << image.Width() << "x" << image.Height() << " but golden is "
                  << expected->Width() << "x" << expected->Height() << "; actual: " << actual_path;
    return;
  }

  int differing = 0;
  const engine::Image diff = DiffImage(image, *expected, tolerance.channel, &differing);
  // A 400x300 image with a share of 0.001 may have 120 differing pixels; the 121st fails it.
  const double allowed = tolerance.differing_share * image.Width() * image.Height();
  if (differing > allowed) {
    image.WritePng(actual_path);
    diff.WritePng(diff_path);
    ADD_FAILURE() << name << ": " << differing << " pixels differ by more than " << tolerance.channel << " (allowed "
                  << allowed << ")\n  golden: " << golden << "\n  actual: " << actual_path
                  << "\n  diff:   " << diff_path;
  }
}

}  // namespace test_support

#pragma once

#include <filesystem>
#include <string_view>

#include "engine/image.h"

namespace test_support {

// How far an image may stray from its golden: each channel by `channel`, and at most `differing_share` of
// the pixels by more.
struct Tolerance {
  int channel = 2;
  double differing_share = 0.001;
};

struct GoldenFolders {
  std::filesystem::path golden;  // the checked-in <name>.png files
  std::filesystem::path output;  // where <name>.actual.png and <name>.diff.png go on mismatch
};

// Compares the image with <golden>/<name>.png within the tolerance (by default each channel by 2 and at
// most 0.1% of the pixels more). On a mismatch writes the actual and a diff image to the
// output folder and fails with their paths. With QT_UPDATE_GOLDEN=1 in the environment it writes
// the golden file instead and passes.
void ExpectMatchesGolden(const engine::Image& image, std::string_view name, const GoldenFolders& folders,
                         const Tolerance& tolerance = {});

#if defined(QT_GOLDEN_DIR) && defined(QT_GOLDEN_OUTPUT_DIR)
// The folders of the calling suite, set by qt_use_goldens() in CMake.
inline void ExpectMatchesGolden(const engine::Image& image, std::string_view name, const Tolerance& tolerance = {}) {
  ExpectMatchesGolden(image, name, {QT_GOLDEN_DIR, QT_GOLDEN_OUTPUT_DIR}, tolerance);
}
#endif

}  // namespace test_support

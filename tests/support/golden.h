#pragma once

#include <filesystem>
#include <string_view>

#include "engine/image.h"

namespace test_support {

struct GoldenFolders {
  std::filesystem::path golden;  // the checked-in <name>.png files
  std::filesystem::path output;  // where <name>.actual.png and <name>.diff.png go on mismatch
};

// Compares the image with <golden>/<name>.png, allowing each channel to differ by 2 and at most
// 0.1% of the pixels to differ more. On a mismatch writes the actual and a diff image to the
// output folder and fails with their paths. With QT_UPDATE_GOLDEN=1 in the environment it writes
// the golden file instead and passes.
void ExpectMatchesGolden(const engine::Image& image, std::string_view name, const GoldenFolders& folders);

#if defined(QT_GOLDEN_DIR) && defined(QT_GOLDEN_OUTPUT_DIR)
// The folders of the calling suite, set by qt_use_goldens() in CMake.
inline void ExpectMatchesGolden(const engine::Image& image, std::string_view name) {
  ExpectMatchesGolden(image, name, {QT_GOLDEN_DIR, QT_GOLDEN_OUTPUT_DIR});
}
#endif

}  // namespace test_support

#pragma once

#include <string>

#include "support/golden.h"

namespace engine {

// What the paint tests may expect of the backend they run on; one file per backend, chosen by CMake.
struct BackendExpectations {
  // Against the goldens, which cairo drew: another rasteriser differs at anti-aliased edges and glyphs.
  test_support::Tolerance golden;
  // A family the desktop uses and the system has (on Windows, the message font of the non-client metrics).
  std::string desktop_family;
  // A generic family name the system resolves to a real one, or null where the platform has none.
  const char* generic_family;
  // Set where the platform (Wine's Direct2D, say) cannot do something the backend asks for; the tests
  // that need it skip with this message.
  const char* path_clip_gap;
  const char* stroke_style_gap;
};

BackendExpectations Backend();

}  // namespace engine

#include "backend_expectations.h"

namespace engine {

// The goldens are cairo's own pictures: the default, strict comparison.
BackendExpectations Backend() {
  return {.golden = {},
          .desktop_family = "DejaVu Sans",
          .generic_family = "Sans",
          .path_clip_gap = nullptr,
          .stroke_style_gap = nullptr};
}

}  // namespace engine

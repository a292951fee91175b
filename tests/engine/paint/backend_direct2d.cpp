#include <windows.h>

#include "backend_expectations.h"

namespace engine {
namespace {

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

// Direct2D and DirectWrite place and shade glyph and shape edges their own way; the shapes, colours and
// text runs must still land where cairo put them.
BackendExpectations Backend() {
  const bool wine = UnderWine();
  return {.golden = {.channel = 48, .differing_share = 0.05},
          .generic_family = nullptr,
          .path_clip_gap = wine ? "Wine 8's Direct2D has PushLayer and PopLayer as stubs: no clip to a path" : nullptr,
          .stroke_style_gap =
              wine ? "Wine 8's Direct2D DrawGeometry ignores the stroke style: no caps, joins or miter limit" : nullptr};
}

}  // namespace engine

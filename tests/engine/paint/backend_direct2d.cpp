#include <windows.h>

#include "backend_expectations.h"

namespace engine {
namespace {

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return {};
  const wchar_t* face = metrics.lfMessageFont.lfFaceName;
  const int length = WideCharToMultiByte(CP_UTF8, 0, face, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, face, -1, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

// Direct2D and DirectWrite place and shade glyph and shape edges their own way; the shapes, colours and
// text runs must still land where cairo put them.
BackendExpectations Backend() {
  const bool wine = UnderWine();
  return {
      .golden = {.channel = 48, .differing_share = 0.05},
      // Wine's message font is "MS Shell Dlg", a substitute its DirectWrite resolves neither by name nor
      // through GDI interop (so Inter is used there, rightly); its system collection lists the build
      // machine's DejaVu Sans, which stands in for a desktop family the system has.
      .desktop_family = wine ? "DejaVu Sans" : MessageFont(),
      .generic_family = nullptr,
      .path_clip_gap = wine ? "Wine 8's Direct2D has PushLayer and PopLayer as stubs: no clip to a path" : nullptr,
      .stroke_style_gap =
          wine ? "Wine 8's Direct2D DrawGeometry ignores the stroke style: no caps, joins or miter limit" : nullptr};
}

}  // namespace engine

// An extension of this project's own, beside the SDK's interfaces: how many times the view has drawn
// itself. Reached through QueryInterface on the view; runtimes that cannot tell (the SDK's) do not answer.
// Included by webview2.h, after the interfaces it extends.
#pragma once

struct IQuenloreViewFrames : IUnknown {
  static constexpr IID kIid = {0x51E7A0F0, 0x7E55, 0x4C0F, {0x9A, 0x1D, 0x2B, 0x6E, 0x40, 0x00, 0x00, 0xF0}};
  // Grows by at least one each time the view draws, whatever made it draw; never goes back.
  virtual HRESULT STDMETHODCALLTYPE get_FramesDrawn(ULONGLONG* frames) = 0;

 protected:
  ~IQuenloreViewFrames() = default;
};

template <>
inline const IID& webview2::IidOf<IQuenloreViewFrames>() {
  return IQuenloreViewFrames::kIid;
}

// The COM base interface and the event token, where no system header provides them.
#pragma once

#include <cstdint>

#include "win32/win32.h"

#define STDMETHODCALLTYPE

// Objects free themselves in Release; nobody deletes one through this base.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct EventRegistrationToken {
  std::int64_t value;
};

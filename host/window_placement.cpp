/*
 * Carries a window's placement between the registry and a live window as eleven 32-bit fields.
 * Save encodes and stores it; Load reads it back, decodes it and drops what no longer fits the
 * monitors; Apply then gives it to the hidden window. Encode and Decode must go through the fields
 * in the same order, since the bytes carry no names.
 */
#include "window_placement.h"

#include <algorithm>
#include <string>

#include "protocol/product.h"

namespace placement {
namespace {

// Writes and reads the fields in their order, four little-endian bytes each.
class FieldWriter {
 public:
  explicit FieldWriter(EncodedPlacement& out) : out_(out) {}
  void Put(std::uint32_t value) {
    // Lowest byte first: 900 is 0x384 and is written as 84 03 00 00.
    for (int shift = 0; shift < 32; shift += 8) out_[offset_++] = static_cast<BYTE>(value >> shift);
  }
  void Put(std::int32_t value) { Put(static_cast<std::uint32_t>(value)); }

 private:
  EncodedPlacement& out_;
  std::size_t offset_ = 0;
};

class FieldReader {
 public:
  explicit FieldReader(const BYTE* data) : data_(data) {}
  std::uint32_t Unsigned() {
    std::uint32_t value = 0;
    // The byte is widened to unsigned before the shift; as a promoted int, a high byte of 0x80 or
    // more would reach the sign bit.
    for (int shift = 0; shift < 32; shift += 8) value |= static_cast<std::uint32_t>(data_[offset_++]) << shift;
    return value;
  }
  std::int32_t Signed() { return static_cast<std::int32_t>(Unsigned()); }

 private:
  const BYTE* data_;
  std::size_t offset_ = 0;
};

}  // namespace

// "Software\" and the product's title.
std::wstring KeyName() { return std::wstring(L"Software\\") + protocol::kProductTitleWide; }

EncodedPlacement Encode(const WINDOWPLACEMENT& placement) {
  EncodedPlacement out{};
  FieldWriter writer(out);
  writer.Put(static_cast<std::uint32_t>(placement.length));
  writer.Put(static_cast<std::uint32_t>(placement.flags));
  writer.Put(static_cast<std::uint32_t>(placement.showCmd));
  for (LONG value : {placement.ptMinPosition.x, placement.ptMinPosition.y, placement.ptMaxPosition.x,
                     placement.ptMaxPosition.y, placement.rcNormalPosition.left, placement.rcNormalPosition.top,
                     placement.rcNormalPosition.right, placement.rcNormalPosition.bottom}) {
    writer.Put(static_cast<std::int32_t>(value));
  }
  return out;
}

std::optional<WINDOWPLACEMENT> Decode(const BYTE* data, std::size_t size) {
  // The size is checked before anything is read, because FieldReader keeps no end of its own.
  if (data == nullptr || size != kEncodedSize) return std::nullopt;
  FieldReader reader(data);
  WINDOWPLACEMENT placement{};
  placement.length = reader.Unsigned();
  if (placement.length != kEncodedSize) return std::nullopt;
  placement.flags = reader.Unsigned();
  placement.showCmd = reader.Unsigned();
  // Braced initialisers are evaluated left to right, so the reads fill x, then y; function
  // arguments would not promise that order.
  placement.ptMinPosition = {reader.Signed(), reader.Signed()};
  placement.ptMaxPosition = {reader.Signed(), reader.Signed()};
  placement.rcNormalPosition = {reader.Signed(), reader.Signed(), reader.Signed(), reader.Signed()};
  return placement;
}

bool IsPlausible(const RECT& normal, SIZE all_monitors) {
  if (normal.left >= normal.right || normal.top >= normal.bottom) return false;
  // In 64 bits: the difference of two 32-bit coordinates may not fit in 32.
  const std::int64_t width = std::int64_t{normal.right} - normal.left;
  const std::int64_t height = std::int64_t{normal.bottom} - normal.top;
  // With monitors spanning 1920 x 1080, widths from 900 to 7680 and heights from 600 to 4320 pass.
  // A size of zero or less makes the limit 0, which refuses every rectangle.
  return width >= kMinimumWidth && height >= kMinimumHeight &&
         width <= std::int64_t{kMaxScreens} * std::max<LONG>(all_monitors.cx, 0) &&
         height <= std::int64_t{kMaxScreens} * std::max<LONG>(all_monitors.cy, 0);
}

bool IsWorthApplying(const WINDOWPLACEMENT& placement) {
  const SIZE all_monitors{GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // MONITOR_DEFAULTTONULL gives null when the rectangle touches no monitor, for example after the
  // screen it lay on was unplugged.
  return IsPlausible(placement.rcNormalPosition, all_monitors) &&
         MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONULL) != nullptr;
}

std::optional<WINDOWPLACEMENT> Load() {
  EncodedPlacement stored{};
  // Goes in as the buffer's capacity and comes back as the bytes read: a longer value fails the
  // call, a shorter one is refused by Decode.
  DWORD size = kEncodedSize;
  if (RegGetValueW(HKEY_CURRENT_USER, KeyName().c_str(), kValueName, RRF_RT_REG_BINARY, nullptr, stored.data(),
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<WINDOWPLACEMENT> placement = Decode(stored.data(), size);
  if (!placement || !IsWorthApplying(*placement)) return std::nullopt;
  return placement;
}

bool Apply(HWND window, WINDOWPLACEMENT placement) {
  // Read before showCmd is overwritten below.
  const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED;
  // Applied hidden: the first frame decides how the window is shown.
  placement.flags = 0;
  placement.showCmd = SW_HIDE;
  SetWindowPlacement(window, &placement);
  return maximized;
}

void Save(WINDOWPLACEMENT placement) {
  if (placement.showCmd == SW_SHOWMINIMIZED) {
    // The flag tells that the window was maximized before it was minimized.
    placement.showCmd = (placement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  }
  const EncodedPlacement encoded = Encode(placement);
  RegSetKeyValueW(HKEY_CURRENT_USER, KeyName().c_str(), kValueName, REG_BINARY, encoded.data(),
                  static_cast<DWORD>(encoded.size()));
}

}  // namespace placement

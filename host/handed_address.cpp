/*
 * Passes an address from a newly started process to a window that is already running, by
 * WM_COPYDATA. Sender and reader share one format: a tag, then UTF-16 units with the low byte
 * first, closed by a zero unit. A change to Utf16Bytes must be matched in ReadHandedAddress.
 */
#include "handed_address.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::string_view kAddressOption = "--adresse=";

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUnit(std::vector<std::uint8_t>& bytes, std::uint32_t unit) {
  bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

// Wide text is UTF-16 on Windows and whole code points over the window model; the message is UTF-16
// on both.
std::vector<std::uint8_t> Utf16Bytes(std::wstring_view text) {
  std::vector<std::uint8_t> bytes;
  for (const wchar_t c : text) {
    std::uint32_t code = std::char_traits<wchar_t>::to_int_type(c);
    if (code > 0x10FFFF) code = 0xFFFD;
    if (code > 0xFFFF) {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits give 0xD83D, the lower ten
      // 0xDE00.
      AppendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
      AppendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUnit(bytes, code);
    }
  }
  AppendUnit(bytes, 0);
  return bytes;
}

// Expects a valid pair. Where wchar_t has 16 bits the pair is kept as it is, otherwise it is
// joined into one code point.
void AppendCodePoint(std::wstring& text, std::uint32_t high, std::uint32_t low) {
  if constexpr (sizeof(wchar_t) == 2) {
    text.push_back(static_cast<wchar_t>(high));
    text.push_back(static_cast<wchar_t>(low));
  } else {
    text.push_back(static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)));
  }
}

}  // namespace

// The last option wins, even with nothing after the equals sign. A bare argument counts only when
// it stands alone and does not start with a dash.
std::optional<std::string> AddressToHandOn(const std::vector<std::string>& arguments) {
  std::optional<std::string> address;
  for (const std::string& argument : arguments) {
    if (argument.starts_with(kAddressOption)) address = argument.substr(kAddressOption.size());
  }
  if (!address && arguments.size() == 1 && !arguments.front().starts_with("-")) address = arguments.front();
  return address;
}

Handing HandAddress(HWND running, std::wstring_view address) {
  std::vector<std::uint8_t> bytes = Utf16Bytes(address);
  COPYDATASTRUCT data{kHandedAddressTag, static_cast<DWORD>(bytes.size()), bytes.data()};
  DWORD_PTR answer = FALSE;
  // A window that hangs must not hang the start that asks it.
  if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                          kHandingTimeoutMs, &answer) == 0) {
    return Handing::kNotDelivered;
  }
  // Anything but TRUE is a refusal, including the FALSE set beforehand.
  return answer == TRUE ? Handing::kAccepted : Handing::kRefused;
}

std::optional<std::wstring> ReadHandedAddress(LPARAM copy_data) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(copy_data);
  if (data == nullptr || data->dwData != kHandedAddressTag || data->lpData == nullptr) return std::nullopt;
  // The smallest accepted size is 4 bytes, one unit and the zero, so an empty address is refused.
  const std::size_t size = data->cbData;
  // Another process wrote these bytes: whole units, the final zero, and nothing beyond the bound.
  if (size < 4 || size % 2 != 0 || size / 2 > kMaxHandedAddressUnits + 1) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
  // Reading single bytes makes no demand on the alignment of the data.
  const auto unit_at = [bytes](std::size_t i) -> std::uint32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  // Six bytes hold two units of text, and unit 2 must be the closing zero.
  const std::size_t units = size / 2 - 1;
  if (unit_at(units) != 0) return std::nullopt;
  std::wstring address;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unit_at(i);
    if (unit == 0 || IsLowSurrogate(unit)) return std::nullopt;
    if (!IsHighSurrogate(unit)) {
      address.push_back(static_cast<wchar_t>(unit));
      continue;
    }
    // The high half may not be the last unit; checking the bound first keeps the closing zero out
    // of the pair.
    if (i + 1 >= units || !IsLowSurrogate(unit_at(i + 1))) return std::nullopt;
    AppendCodePoint(address, unit, unit_at(i + 1));
    ++i;
  }
  return address;
}

/*
 * Turns the quoted text into a COLORREF one component at a time, giving up at the first part that
 * does not fit.
 */
#include "page_colour.h"

namespace {

constexpr int kComponents = 3;
constexpr int kMaxComponent = 255;
constexpr std::size_t kMaxDigits = 3;

std::optional<int> Component(std::wstring_view digits) {
  // Three digits at most keep the value below 1000, so the sum cannot overflow; "0" passes, "07"
  // does not.
  if (digits.empty() || digits.size() > kMaxDigits || (digits.size() > 1 && digits.front() == L'0')) {
    return std::nullopt;
  }
  int value = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  if (value > kMaxComponent) return std::nullopt;
  return value;
}

}  // namespace

std::optional<COLORREF> ParsePageColour(std::wstring_view json) {
  // A lone quote is both front and back, and size() - 2 would wrap around.
  if (json.size() < 2 || json.front() != L'"' || json.back() != L'"') return std::nullopt;
  std::wstring_view rest = json.substr(1, json.size() - 2);
  COLORREF colour = 0;
  for (int i = 0; i < kComponents; ++i) {
    const std::size_t comma = rest.find(L',');
    const bool last = i == kComponents - 1;
    // The last component ends the text; the others end at a comma.
    if (last != (comma == std::wstring_view::npos)) return std::nullopt;
    const std::optional<int> value = Component(rest.substr(0, comma));
    if (!value) return std::nullopt;
    // COLORREF keeps red in the lowest byte: "16,32,48" gives 0x302010.
    colour |= static_cast<COLORREF>(*value) << (8 * i);
    if (!last) rest.remove_prefix(comma + 1);
  }
  return colour;
}

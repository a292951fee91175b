// The product's name as the user sees it (window title, semantic label, registry key, data folder) and the
// id the desktop knows it by.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace protocol {

inline constexpr char kProductTitle[] = "Quenlore Tesse";

// Names the program to the desktop: the Linux desktop entry and window class, the Windows taskbar's
// grouping and its shortcut, the password store's schemas. The build reads it from this line.
inline constexpr char kApplicationId[] = "fr.quenlore.Tesse";

namespace detail {

// The wide form of an ASCII text, unit for unit, null included; a non-ASCII character stops the build.
template <std::size_t Size>
consteval std::array<wchar_t, Size> Widen(const char (&text)[Size]) {
  std::array<wchar_t, Size> wide{};
  for (std::size_t i = 0; i < Size; ++i) {
    if (static_cast<unsigned char>(text[i]) > 0x7F) throw "the product title and id must be ASCII";
    wide[i] = static_cast<wchar_t>(text[i]);
  }
  return wide;
}

inline constexpr auto kProductTitleUnits = Widen(kProductTitle);
inline constexpr auto kApplicationIdUnits = Widen(kApplicationId);

}  // namespace detail

// Null-terminated, for the wide Win32 calls.
inline constexpr const wchar_t* kProductTitleWide = detail::kProductTitleUnits.data();
inline constexpr const wchar_t* kApplicationIdWide = detail::kApplicationIdUnits.data();

}  // namespace protocol

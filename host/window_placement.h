// The window placement remembered across runs: the system's 44-byte WINDOWPLACEMENT, little-endian,
// stored as the binary value "Fenetre" under "Software\Quenlore Tesse" of the current user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "win32/win32.h"

namespace placement {

inline constexpr std::size_t kEncodedSize = 44;
// Where it is stored: the value under the key of the current user.
std::wstring KeyName();
inline constexpr const wchar_t* kValueName = L"Fenetre";
using EncodedPlacement = std::array<BYTE, kEncodedSize>;

// The main window's minimum tracking size in 96-DPI pixels; no monitor has fewer dots per inch, so no
// window of this program was ever smaller, in physical pixels either.
inline constexpr LONG kMinimumWidth = 900;
inline constexpr LONG kMinimumHeight = 600;
// A rectangle more than this many times as wide or as tall as all monitors together is no window's.
inline constexpr LONG kMaxScreens = 4;

EncodedPlacement Encode(const WINDOWPLACEMENT& placement);
// Null unless the value is exactly 44 bytes and its length member says 44.
std::optional<WINDOWPLACEMENT> Decode(const BYTE* data, std::size_t size);

// Whether a normal rectangle is one the window could have had: left < right, top < bottom, at least the
// minimum size and at most kMaxScreens times the size of the rectangle around all monitors.
bool IsPlausible(const RECT& normal, SIZE all_monitors);

// A plausible normal rectangle that is still on a connected monitor.
bool IsWorthApplying(const WINDOWPLACEMENT& placement);

// The saved placement, when there is one worth applying.
std::optional<WINDOWPLACEMENT> Load();
// Gives a hidden window the placement's normal rectangle and leaves it hidden. Returns whether the window
// is to be shown maximized.
bool Apply(HWND window, WINDOWPLACEMENT placement);
// A window is never brought back minimized: a minimized show command becomes the state it would restore to.
void Save(WINDOWPLACEMENT placement);

}  // namespace placement

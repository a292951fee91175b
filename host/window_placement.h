// The window placement remembered across runs: the system's 44-byte WINDOWPLACEMENT, little-endian,
// stored as the binary value "Fenetre" under "Software\Quenlore Tesse" of the current user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "win32/win32.h"

namespace placement {

inline constexpr std::size_t kEncodedSize = 44;
using EncodedPlacement = std::array<BYTE, kEncodedSize>;

EncodedPlacement Encode(const WINDOWPLACEMENT& placement);
// Null unless the value is exactly 44 bytes and its length member says 44.
std::optional<WINDOWPLACEMENT> Decode(const BYTE* data, std::size_t size);

// The saved placement, when there is one worth applying: well formed, and its normal rectangle still on a
// connected monitor.
std::optional<WINDOWPLACEMENT> Load();
// A window is never brought back minimized: a minimized show command becomes the state it would restore to.
void Save(WINDOWPLACEMENT placement);

}  // namespace placement

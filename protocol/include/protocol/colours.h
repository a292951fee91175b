// The opening's dark colour: the UI layer paints the opening with it and the host gives the window's
// caption the same one before the first frame, so the two must never drift apart.
#pragma once

#include <cstdint>

namespace protocol {

// 0xRRGGBB.
inline constexpr std::uint32_t kDarkInk = 0x1B1917;

// 0xAARRGGBB, fully opaque.
constexpr std::uint32_t OpaqueArgb(std::uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

}  // namespace protocol

// Timings that the opening screen and the home screen share: one plays them, the other waits for them.
#pragma once

#include "engine/runtime.h"

namespace ui {

// The opening screen's intro; the home screen leaves it no earlier.
inline constexpr engine::Micros kIntro = 2'900'000;
// The opening screen fading out, and its captions fading into each other.
inline constexpr engine::Micros kFondu = 380'000;

}  // namespace ui

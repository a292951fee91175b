/*
 * Derives colours with an opacity clamped to 0..1 and packs them as 0xAARRGGBB, where alpha 0.5
 * rounds to 128.
 */
#include "engine/color.h"

#include <algorithm>
#include <cmath>

namespace engine {

Color Color::WithOpacity(double alpha) const {
  Color result = *this;
  result.alpha_ = std::clamp(alpha, 0.0, 1.0);
  return result;
}

uint32_t Color::Argb() const {
  const auto alpha = static_cast<uint32_t>(std::lround(alpha_ * 255.0));
  return alpha << 24 | uint32_t{red_} << 16 | uint32_t{green_} << 8 | blue_;
}

}  // namespace engine

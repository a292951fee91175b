#pragma once

#include <cstdint>

namespace engine {

// A straight (not premultiplied) colour. Alpha is kept as a fraction so that fading a colour
// repeatedly does not accumulate 8-bit rounding.
class Color {
 public:
  constexpr Color() = default;
  // 0xAARRGGBB.
  constexpr explicit Color(uint32_t argb)
      : red_(static_cast<uint8_t>(argb >> 16)),
        green_(static_cast<uint8_t>(argb >> 8)),
        blue_(static_cast<uint8_t>(argb)),
        alpha_(static_cast<double>(argb >> 24) / 255.0) {}

  constexpr uint8_t Red() const { return red_; }
  constexpr uint8_t Green() const { return green_; }
  constexpr uint8_t Blue() const { return blue_; }
  // 0..1.
  constexpr double Alpha() const { return alpha_; }

  // Same colour with alpha replaced; clamped to 0..1.
  Color WithOpacity(double alpha) const;
  // Alpha rounded to 8 bits.
  uint32_t Argb() const;

  friend constexpr bool operator==(const Color&, const Color&) = default;

 private:
  uint8_t red_ = 0;
  uint8_t green_ = 0;
  uint8_t blue_ = 0;
  double alpha_ = 0.0;
};

}  // namespace engine

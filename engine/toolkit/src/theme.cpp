/*
 * Derives a colour scheme from one seed colour and finds the theme for a build context. The seed
 * is taken apart into hue, saturation and lightness; each derived role keeps the hue, caps the
 * saturation and sets its own lightness before going back to RGB.
 */
#include "toolkit/theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tk {
namespace {

struct Hsl {
  double hue;         // degrees, 0..360
  double saturation;  // 0..1
  double lightness;   // 0..1
};

Hsl ToHsl(Color color) {
  const double r = color.Red() / 255.0, g = color.Green() / 255.0, b = color.Blue() / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  const double lightness = (high + low) / 2;
  const double chroma = high - low;
  // Greys have no hue, and leaving here also avoids dividing by zero: black and white would make
  // the saturation divisor 0 as well.
  if (chroma == 0) return {0, 0, lightness};
  const double saturation = chroma / (1 - std::abs(2 * lightness - 1));
  double hue;
  if (high == r) {
    // Adding 6 keeps the hue from going negative: a red of 255 with blue 128 gives about -0.5,
    // which becomes 5.5, or 330 degrees.
    hue = std::fmod((g - b) / chroma + 6, 6);
  } else if (high == g) {
    hue = (b - r) / chroma + 2;
  } else {
    hue = (r - g) / chroma + 4;
  }
  return {hue * 60, saturation, lightness};
}

// Clamping keeps the result within 0..255, so a channel cannot spill into its neighbour when
// shifted into place.
uint32_t Channel(double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

Color FromHsl(const Hsl& hsl) {
  const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
  const double h = hsl.hue / 60;
  const double x = chroma * (1 - std::abs(std::fmod(h, 2) - 1));
  double r = 0, g = 0, b = 0;
  // Each sector is 60 degrees. Hue 210 gives h 3.5, so sector 3 with x at half the chroma: full
  // blue, half green, no red, before m lifts all three to the wanted lightness.
  switch (static_cast<int>(h) % 6) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  const double m = hsl.lightness - chroma / 2;
  return Color{0xFF000000 | Channel(r + m) << 16 | Channel(g + m) << 8 | Channel(b + m)};
}

}  // namespace

ColorScheme ColorScheme::FromSeed(Color seed, std::optional<Color> primary, std::optional<Color> background) {
  const Hsl hsl = ToHsl(seed);
  // Tone: lightness in percent; chroma: a cap on the seed's saturation for quiet roles.
  auto tone = [&](double lightness, double max_saturation) {
    return FromHsl({hsl.hue, std::min(hsl.saturation, max_saturation), lightness / 100});
  };
  ColorScheme scheme;
  // A given primary or background replaces that one role; the containers and the other tones still
  // come from the seed.
  scheme.primary = primary.value_or(tone(40, 0.75));
  scheme.on_primary = Color{0xFFFFFFFF};
  scheme.primary_container = tone(90, 0.75);
  scheme.on_primary_container = tone(10, 0.75);
  scheme.background = background.value_or(tone(97, 0.25));
  scheme.surface = tone(98, 0.25);
  scheme.on_surface = tone(10, 0.12);
  scheme.on_surface_variant = tone(40, 0.1);
  scheme.outline = tone(55, 0.08);
  scheme.inverse_surface = tone(18, 0.1);
  scheme.on_inverse_surface = tone(95, 0.15);
  return scheme;
}

const ThemeData& ThemeOf(BuildContext& context) {
  // Static, so the returned reference stays valid when no theme is found.
  static const ThemeData kDefault;
  const Theme* theme = context.DependOn<Theme>();
  return theme ? theme->data : kDefault;
}

Color Mix(Color color, Color other, double amount) {
  // The difference is taken as int and may be negative: 200 towards 100 by 0.25 gives 175. The
  // alpha of the other colour plays no part.
  auto mix = [amount](uint8_t a, uint8_t b) { return Channel((a + (b - a) * amount) / 255.0); };
  const Color mixed{0xFF000000 | mix(color.Red(), other.Red()) << 16 | mix(color.Green(), other.Green()) << 8 |
                    mix(color.Blue(), other.Blue())};
  return mixed.WithOpacity(color.Alpha());
}

}  // namespace tk

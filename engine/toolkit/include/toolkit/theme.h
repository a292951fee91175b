// Colour roles derived from one seed colour, handed down the tree.
#pragma once

#include <optional>

#include "engine/color.h"
#include "toolkit/widget.h"

namespace tk {

using engine::Color;

// A light scheme. Every role keeps the seed's hue and takes a fixed tone (HSL lightness) and a
// saturation bounded by the seed's: the primary is the seed's hue at tone 40, containers are pale
// (tone 90) with dark text (tone 10), surfaces are near white, and the inverse surface (for
// transient messages) is near black with near-white text.
struct ColorScheme {
  Color primary;
  Color on_primary;
  Color primary_container;
  Color on_primary_container;
  Color background;  // the page
  Color surface;
  Color on_surface;
  Color on_surface_variant;
  Color outline;
  Color inverse_surface;
  Color on_inverse_surface;

  // `primary` replaces the derived primary as is; `background` the derived page colour.
  static ColorScheme FromSeed(Color seed, std::optional<Color> primary = std::nullopt,
                              std::optional<Color> background = std::nullopt);

  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

struct ThemeData {
  ColorScheme colors = ColorScheme::FromSeed(Color{0xFF6750A4});
  double corner_radius = 10;  // of buttons and message boxes

  friend bool operator==(const ThemeData&, const ThemeData&) = default;
};

class Theme final : public InheritedWidget {
 public:
  Theme(ThemeData data, WidgetPtr child) : InheritedWidget(std::move(child)), data(data) {}
  bool UpdateShouldNotify(const InheritedWidget& old_widget) const override {
    return static_cast<const Theme&>(old_widget).data != data;
  }

  ThemeData data;
};

// The nearest theme, or the default one; the caller is rebuilt when it changes.
const ThemeData& ThemeOf(BuildContext& context);

// `color` mixed with `other` by `amount` (0 keeps `color`); alpha is kept.
Color Mix(Color color, Color other, double amount);

}  // namespace tk

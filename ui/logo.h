// The product's mark: a terracotta tile carrying a white chevron and three pale buildings, drawn on a
// 128 x 128 design grid and built up in four stages for the opening screen.
#pragma once

#include <array>

#include "engine/geometry.h"
#include "engine/path.h"
#include "toolkit/custom_paint.h"
#include "toolkit/widget.h"

namespace ui {

// Painter inputs count as changed when they are not equal, so a NaN always repaints.
inline bool Differe(double avant, double apres) { return !(avant == apres); }

// The mark in a taille x taille box, labelled for assistive technologies. Each progress runs 0..1;
// the complete mark has all four at 1. Where the desktop asks for no movement, each stage fades in
// its final shape over the same time.
class LogoQuenlore final : public tk::StatelessWidget {
 public:
  explicit LogoQuenlore(double taille, double fond = 1, double trace = 1, double remplissage = 1, double batiments = 1)
      : taille(taille), fond(fond), trace(trace), remplissage(remplissage), batiments(batiments) {}
  tk::WidgetPtr Build(tk::BuildContext& context) const override;

  double taille;
  double fond;
  double trace;
  double remplissage;
  double batiments;
};

// The painter of the mark for these progress values; it paints in a box of any size, scaled from the
// design grid by the box's width. `immobile`: the stages fade in their final shapes.
tk::PainterPtr PeintreDuLogo(double fond, double trace, double remplissage, double batiments, bool immobile = false);

// The part of the chevron's outline stroked for a trace progress, in design units: an open path from
// the apex, empty at 0.
engine::Path TraceChevron(double trace);

// Where the buildings reach for a progress, in design units (y downwards, the baseline at 104).
struct Batiments {
  std::array<double, 3> etapes;  // progress of the first tower, the second tower and the house
  double tour_gauche;            // top of the first tower
  double tour_droite;            // top of the second tower
  double murs;                   // top of the house's walls
  engine::Point faite;           // apex of the house's roof
};
Batiments BatimentsPour(double batiments);

}  // namespace ui
